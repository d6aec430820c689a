/*
 * Answers the static Application calls from whichever ApplicationServices instance is current, and
 * screens links before recording or opening them. Constructed instances form a chain through
 * previous_ with g_current at its head, so they must be destroyed in reverse order of
 * construction. OpenURL first collects finished openers, then refuses or records the link; in Open
 * mode it also spawns a process whose id stays in openers_ until ReapOpeners or WaitForOpeners
 * collects it.
 */
#include "runtime/app/ApplicationServices.h"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/Log.h"
#include "platform/UrlBuilder.h"

extern char** environ;

namespace {

ApplicationServices* g_current = nullptr;

// Compared with the lower-case result of SchemeOf, so entries must be lower case.
constexpr std::array<std::string_view, 3> kOpenedSchemes = {"http", "https", "market"};

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/// The lower-case scheme of a link (RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"),
/// or nothing when the link does not start with one.
std::optional<std::string> SchemeOf(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !IsAsciiAlpha(url[0])) return std::nullopt;
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    bool ok = IsAsciiAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!ok) return std::nullopt;
    scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return scheme;
}

bool HasControlCharacter(std::string_view url) {
  for (char ch : url) {
    // Where char is signed, bytes from 0x80 up are negative; without the cast they would count as
    // below 0x20 and UTF-8 text would be refused.
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

/// Why a link is refused, or empty when it may be opened. The message quotes nothing of the
/// link but a well-formed scheme, so a hostile link cannot forge log lines.
std::string RefusalOf(std::string_view url) {
  if (HasControlCharacter(url)) return "a link with control characters is not opened";
  auto scheme = SchemeOf(url);
  if (!scheme) return "a link without a scheme is not opened";
  for (std::string_view s : kOpenedSchemes)
    if (*scheme == s) return {};
  return "links of scheme '" + *scheme + "' are not opened";
}

}  // namespace

ApplicationServices::ApplicationServices(ApplicationSettings settings)
    : settings_(std::move(settings)), previous_(g_current), installed_(true), cursorVisible_(settings_.cursorVisible) {
  g_current = this;
}

// Leaves g_current alone and installed_ false, so the built-in instance never joins the chain and
// its destructor restores nothing.
ApplicationServices::ApplicationServices(ApplicationSettings settings, BuiltIn)
    : settings_(std::move(settings)), cursorVisible_(settings_.cursorVisible) {}

ApplicationServices::~ApplicationServices() {
  ReapOpeners();
  if (installed_ && g_current == this) g_current = previous_;
}

ApplicationServices& ApplicationServices::Current() {
  if (g_current) return *g_current;
  // Built on the first call that finds no constructed instance and kept until exit, so links
  // recorded on it add up across such calls.
  static ApplicationServices builtIn(ApplicationSettings{}, BuiltIn{});
  return builtIn;
}

void ApplicationServices::OpenURL(const std::string& url) {
  ReapOpeners();
  if (std::string why = RefusalOf(url); !why.empty()) {
    ++refusedLinks_;
    Log::Warning("Application: {}", why);
    return;
  }
  // Recorded before the spawn, so the link stays listed even when the opener cannot be started.
  openedLinks_.push_back(url);
  if (settings_.linkMode == LinkMode::Open) StartOpener(url);
}

void ApplicationServices::StartOpener(const std::string& url) {
  // No shell: the link is one argv element, so quotes, ';' or "$(...)" in it are plain data.
  std::string program = settings_.opener;
  std::string link = url;
  char* argv[] = {program.data(), link.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // The opener (and the browser it starts) gets no descriptor of ours: not the save store.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // An empty mask starts the child with no signals blocked, whatever this thread blocks.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);  // network libraries ignore it in the game process
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number rather than setting errno. On failure there is no child,
  // so no pid may be stored.
  if (rc != 0) {
    Log::Warning("Application: could not start the link opener '{}': {}", program, std::strerror(rc));
    return;
  }
  openers_.push_back(pid);
}

namespace {
// WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first.
bool Failed(int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; }
}  // namespace

void ApplicationServices::ReapOpeners() {
  // The index advances only past processes still running, for which waitpid gives 0; an erase
  // moves the next id into slot i.
  for (size_t i = 0; i < openers_.size();) {
    int status = 0;
    pid_t r = waitpid(openers_[i], &status, WNOHANG);
    if (r == 0) {
      ++i;
      continue;
    }
    // A waitpid error also drops the id, but without a warning, as status was not filled in.
    if (r > 0 && Failed(status)) Log::Warning("Application: the link opener '{}' failed", settings_.opener);
    openers_.erase(openers_.begin() + static_cast<long>(i));
  }
}

int ApplicationServices::WaitForOpeners() {
  int failed = 0;
  for (int pid : openers_) {
    int status = 0;
    pid_t r;
    // A signal handler can interrupt the blocking wait; EINTR is retried so that it does not count
    // as a failed opener.
    do {
      r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0 || Failed(status)) ++failed;
  }
  openers_.clear();
  return failed;
}

void ApplicationServices::SetActiveQualityPreset(const RenderQualityPreset* preset) {
  activePreset_ = preset;
  activePresetName_ = preset ? preset->name : std::string();
}

// ---------------------------------------------------------------------------------------
// platform/Application.h

const std::string& Application::Identifier() { return ApplicationServices::Current().Settings().identifier; }
// The reference points into the current instance's settings and is valid only while that instance
// lives.
const std::string& Application::ProductName() { return ApplicationServices::Current().Settings().productName; }

std::string Application::StoreDeepLink(std::string_view packageId) {
  return AppendQueryValue(ApplicationServices::Current().Settings().storeDeepLinkBase, packageId);
}

std::string Application::StoreWebPage(std::string_view packageId) {
  return AppendQueryValue(ApplicationServices::Current().Settings().storeWebDetailsBase, packageId);
}

void Application::OpenURL(std::string url) { ApplicationServices::Current().OpenURL(url); }
bool Application::CanQuit() { return ApplicationServices::Current().Settings().canQuit; }
void Application::Quit() { ApplicationServices::Current().RequestQuit(); }
void Application::SetCursorVisible(bool visible) { ApplicationServices::Current().SetCursorVisible(visible); }
bool Application::CursorVisible() { return ApplicationServices::Current().CursorVisible(); }
void Application::SetActiveQualityPreset(const RenderQualityPreset* preset) {
  ApplicationServices::Current().SetActiveQualityPreset(preset);
}
const RenderQualityPreset* Application::ActiveQualityPreset() {
  return ApplicationServices::Current().ActiveQualityPreset();
}

void RegisterApplicationTypes(World& world) { world.RegisterAssetType<RenderQualityPreset>(); }
