#pragma once
// The services behind platform/Application.h: the application's settings, the system's link
// opener, and what a run did (links opened, cursor, active quality preset) for tests and the
// headless report. Main thread only.
//
// One instance is current at a time: constructing one makes it current, destroying it makes
// the previous one current again. With none constructed, a built-in instance with the default
// settings (links only recorded) answers, so gameplay tests need not set one up.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Application.h"

enum class LinkMode {
  /// Headless runs and tests: links are recorded and nothing is started.
  Record,
  /// Desktop builds: links are recorded and handed to the opener program.
  Open,
};

struct ApplicationSettings {
  /// The package identifier the store knows the game by.
  std::string identifier = "com.citygame.app";
  std::string productName = "City Game";
  /// The store's deep link to a details page; the package id is appended.
  std::string storeDeepLinkBase = "market://details?id=";
  /// The store's web details page; the package id is appended.
  std::string storeWebDetailsBase = "https://store.example.com/apps/details?id=";
  LinkMode linkMode = LinkMode::Record;
  /// The program that opens links, started with the link as its only argument (found on PATH
  /// unless it contains a '/').
  std::string opener = "xdg-open";
  bool cursorVisible = true;
  /// A desktop window: the main menu offers Quit.
  bool canQuit = false;
};

class ApplicationServices {
 public:
  explicit ApplicationServices(ApplicationSettings settings = {});
  /// Makes the previous instance current again. Openers still running are not waited for.
  ~ApplicationServices();
  ApplicationServices(const ApplicationServices&) = delete;
  ApplicationServices& operator=(const ApplicationServices&) = delete;

  /// The current instance (the built-in one when none was constructed).
  static ApplicationServices& Current();

  const ApplicationSettings& Settings() const { return settings_; }

  void OpenURL(const std::string& url);
  /// Quit was asked for (only where the settings allow it); the front end closes the game.
  void RequestQuit() { quitRequested_ = settings_.canQuit; }
  bool QuitRequested() const { return quitRequested_; }
  void SetCursorVisible(bool visible) { cursorVisible_ = visible; }
  bool CursorVisible() const { return cursorVisible_; }
  void SetActiveQualityPreset(const RenderQualityPreset* preset);
  const RenderQualityPreset* ActiveQualityPreset() const { return activePreset_; }
  /// The active preset's name, kept as a copy ("" when none); safe after its world is gone.
  const std::string& ActiveQualityPresetName() const { return activePresetName_; }

  /// Every link that passed the scheme check, in order, in both modes.
  const std::vector<std::string>& OpenedLinks() const { return openedLinks_; }
  /// Links refused by the scheme check.
  size_t RefusedLinkCount() const { return refusedLinks_; }
  /// Openers started that have not been waited for yet.
  size_t RunningOpeners() const { return openers_.size(); }
  /// Blocks until every started opener has exited; returns how many failed (non-zero exit
  /// status or killed by a signal). Tests use it; the game never waits.
  int WaitForOpeners();

 private:
  struct BuiltIn {};
  ApplicationServices(ApplicationSettings settings, BuiltIn);
  /// Collects openers that have exited without blocking, warning about failed ones.
  void ReapOpeners();
  void StartOpener(const std::string& url);

  ApplicationSettings settings_;
  ApplicationServices* previous_ = nullptr;
  bool installed_ = false;
  bool cursorVisible_;
  bool quitRequested_ = false;
  const RenderQualityPreset* activePreset_ = nullptr;
  std::string activePresetName_;
  std::vector<std::string> openedLinks_;
  size_t refusedLinks_ = 0;
  std::vector<int> openers_;  // process ids
};
