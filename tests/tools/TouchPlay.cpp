// Test-only tool (never installed): the game's window played by a person through touch alone,
// from outside. A virtual X server has no touch device, so the fingers come from a command file:
// each frame it reads the lines appended since the last frame and pushes each finger as the
// SDL events a touch screen makes (the finger event, and for the first finger the mouse events
// SDL adds with the touch mouse id), into the window's own event queue: the game reads them on
// the path real touches take. Keys and the mouse (xdotool) still work, as on a real desktop.
//
// Usage: TouchPlay COMMANDS DATA_DIR [WxH]
// Commands, one a line (X and Y are shares of the window from its top left, as SDL gives them):
//   down ID X Y | move ID X Y | up ID X Y   a finger put down, dragged, lifted
//   glide ID X0 Y0 X1 Y1 FRAMES            down, moved over FRAMES frames, held there
//   wait FRAMES                            read nothing for that many frames
//   state                                  prints the player, the mission and the HUD lines
//   quit

#include <SDL2/SDL.h>
#include <fmt/format.h>

#include <deque>
#include <fstream>
#include <sstream>
#include <string>

#include "app/UiFrontEnd.h"
#include "app/WindowSession.h"
#include "core/GameManager.h"
#include "combat/Enemy.h"
#include "missions/MissionEnemy.h"
#include "missions/Storyline.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/character/PlayerHealth.h"
#include "platform/physics/Camera.h"

namespace {

struct Glide {
  SDL_FingerID id;
  float x0, y0, x1, y1;
  int frames, done = 0;
};

class TouchScript {
 public:
  explicit TouchScript(std::string path) : path_(std::move(path)) {}

  /// One frame: new lines read, due fingers pushed. False after "quit".
  bool Frame(WindowSession& session) {
    ReadNewLines();
    ReportHits();
    for (auto it = glides_.begin(); it != glides_.end();) {
      Glide& g = *it;
      const float t = static_cast<float>(++g.done) / static_cast<float>(g.frames);
      Finger(SDL_FINGERMOTION, g.id, g.x0 + (g.x1 - g.x0) * t, g.y0 + (g.y1 - g.y0) * t);
      it = g.done >= g.frames ? glides_.erase(it) : it + 1;
    }
    if (wait_ > 0) {
      --wait_;
      return true;
    }
    while (!pending_.empty() && wait_ == 0) {
      const std::string line = pending_.front();
      pending_.pop_front();
      if (!Run(line, session)) return false;
    }
    return true;
  }

 private:
  void ReadNewLines() {
    std::ifstream in(path_);
    if (!in) return;
    in.seekg(offset_);
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line still being written
      offset_ = in.tellg();
      if (!line.empty()) pending_.push_back(line);
    }
  }

  bool Run(const std::string& line, WindowSession& session) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    long long id = 0;
    float x = 0, y = 0;
    if (what == "down" || what == "move" || what == "up") {
      in >> id >> x >> y;
      Finger(what == "down" ? SDL_FINGERDOWN : what == "move" ? SDL_FINGERMOTION : SDL_FINGERUP, id, x, y);
    } else if (what == "glide") {
      Glide g{};
      in >> id >> g.x0 >> g.y0 >> g.x1 >> g.y1 >> g.frames;
      g.id = id;
      g.frames = std::max(1, g.frames);
      Finger(SDL_FINGERDOWN, id, g.x0, g.y0);
      glides_.push_back(g);
    } else if (what == "wait") {
      in >> wait_;
    } else if (what == "state") {
      PrintState(session);
    } else if (what == "quit") {
      return false;
    } else {
      fmt::print("? {}\n", line);
    }
    std::fflush(stdout);
    return true;
  }

  // A touch screen's finger, as SDL's X11 backend reports it, with the mouse events it adds.
  void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.timestamp = SDL_GetTicks();
    e.tfinger.touchId = kTouchDevice;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.dx = type == SDL_FINGERMOTION ? x - lastX_[id & 7] : 0;
    e.tfinger.dy = type == SDL_FINGERMOTION ? y - lastY_[id & 7] : 0;
    e.tfinger.pressure = type == SDL_FINGERUP ? 0 : 1;
    SDL_Window* window = SDL_GetKeyboardFocus() ? SDL_GetKeyboardFocus() : SDL_GetMouseFocus();
    e.tfinger.windowID = window ? SDL_GetWindowID(window) : 0;
    SDL_PushEvent(&e);
    lastX_[id & 7] = x, lastY_[id & 7] = y;
    if (type == SDL_FINGERDOWN && mouseFinger_ < 0) mouseFinger_ = id;
    if (id != mouseFinger_ || !window) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_Event m{};
    m.motion.type = SDL_MOUSEMOTION;
    m.motion.windowID = e.tfinger.windowID;
    m.motion.which = SDL_TOUCH_MOUSEID;
    m.motion.x = static_cast<int>(x * static_cast<float>(w));
    m.motion.y = static_cast<int>(y * static_cast<float>(h));
    SDL_PushEvent(&m);
    if (type == SDL_FINGERMOTION) return;
    SDL_Event b{};
    b.button.type = type == SDL_FINGERDOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    b.button.windowID = e.tfinger.windowID;
    b.button.which = SDL_TOUCH_MOUSEID;
    b.button.button = SDL_BUTTON_LEFT;
    b.button.state = type == SDL_FINGERDOWN ? SDL_PRESSED : SDL_RELEASED;
    b.button.clicks = 1;
    b.button.x = m.motion.x;
    b.button.y = m.motion.y;
    SDL_PushEvent(&b);
    if (type == SDL_FINGERUP) mouseFinger_ = -1;
  }

  static void PrintState(WindowSession&) {
    PlayerCharacter* p = PlayerCharacter::Instance();
    if (!p) {
      fmt::print("state: no player (menu)\n");
      return;
    }
    const Vec3 at = p->transform().GetPosition();
    const PlayerHealth* health = p->gameObject().GetComponent<PlayerHealth>();
    fmt::print("state: player {:.1f} {:.1f} {:.1f} heading {:.0f} health {}", at.x, at.y, at.z,
               p->transform().GetEulerAngles().y, health ? health->currentHealth : -1);
    if (const Camera* cam = Camera::Main()) {
      const Vec3 c = cam->transform().GetPosition(), e = cam->transform().GetEulerAngles();
      fmt::print(" camera {:.0f} pitch {:.1f} at {:.2f} {:.2f} {:.2f}", e.y, e.x, c.x, c.y, c.z);
    }
    if (Storyline* s = Storyline::instance.Get()) fmt::print(" | mission {} started {} progress {}", s->currentMission, s->missionStarted, s->progress);
    if (GameManager* gm = GameManager::instance.Get()) {
      if (gm->missionTitleText) fmt::print(" | '{}'", gm->missionTitleText->text);
      for (const Ref<UiText>& t : gm->missionText)
        if (t) fmt::print(" '{}'", t->text);
    }
    fmt::print("\n");
    // The enemies within 40 m: who is shooting, and how hard.
    std::vector<Enemy*> enemies;
    World::Current().FindAll(enemies);
    for (Enemy* e : enemies) {
      const Vec3 ep = e->transform().GetPosition();
      if (!e->gameObject().ActiveInHierarchy() || Vec3::Distance(ep, at) > 40) continue;
      fmt::print("  enemy {} at {:.0f} {:.0f} damage {} health {:.0f}{}\n", e->gameObject().name, ep.x, ep.z, e->damageAmount,
                 e->currentHealth, e->gameObject().GetComponent<MissionEnemy>() ? " (mission)" : "");
    }
  }

  // Each hit the player takes: how much and from where (who shoots is what a player must find).
  void ReportHits() {
    PlayerCharacter* p = PlayerCharacter::Instance();
    const PlayerHealth* h = p ? p->gameObject().GetComponent<PlayerHealth>() : nullptr;
    if (!h) return;
    if (h->hitsTaken > hits_ && h->currentHealth < health_) {
      const Vec3 at = p->transform().GetPosition();
      fmt::print("hit: -{} from {:.0f} {:.0f} ({:.0f} m)\n", health_ - h->currentHealth, h->lastHitFrom.x, h->lastHitFrom.z,
                 Vec3::Distance(at, h->lastHitFrom));
      std::fflush(stdout);
    }
    hits_ = h->hitsTaken, health_ = h->currentHealth;
  }

  static constexpr SDL_TouchID kTouchDevice = 1;
  int hits_ = 0, health_ = 0;
  std::string path_;
  std::streamoff offset_ = 0;
  std::deque<std::string> pending_;
  std::deque<Glide> glides_;
  int wait_ = 0;
  SDL_FingerID mouseFinger_ = -1;
  float lastX_[8] = {}, lastY_[8] = {};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fmt::print(stderr, "usage: TouchPlay COMMANDS DATA_DIR [WxH]\n");
    return 2;
  }
  WindowSessionOptions o;
  o.session.assets = GAME_SOURCE_DIR "/assets";
  o.session.dataDir = argv[2];
  o.width = 1280, o.height = 720;
  if (argc > 3) std::sscanf(argv[3], "%dx%d", &o.width, &o.height);
  o.fullscreen = 0;
  o.application.linkMode = LinkMode::Record;
  WindowSession session(std::move(o));
  UiFrontEnd screens(session, kUiFont);
  TouchScript script(argv[1]);
  session.SetFrameProbe([&](WindowSession& s) { return script.Frame(s); });
  return session.Run();
}
