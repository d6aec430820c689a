// The pause menu's "Rate now" in the shipped game scene keeps working when the remote
// document advertises the game itself: that document removes the house icon, but the button's
// target (the house ads' reader) is not on the icon.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/SaveKeys.h"
#include "monetisation/MonetisationSettings.h"
#include "platform/Application.h"
#include "runtime/app/ApplicationServices.h"
#include "tests/support/ShippedSceneFixture.h"

namespace {

/// Answers the configuration document with a given text and fails every other request.
class DocumentHttp final : public HttpClient {
 public:
  explicit DocumentHttp(std::string document) : document_(std::move(document)) {}
  void Start(std::shared_ptr<HttpRequest> request) override {
    if (request->url != MonetisationSettings::DocumentUrl()) return request->Fail("offline");
    request->text = document_;
    request->MarkDone();
  }

 private:
  std::string document_;
};

class RateButtonShippedSceneTest : public ShippedSceneFixture {
 protected:
  /// The shipped document with its house ad's id replaced.
  static std::string ShippedDocumentWithId(const std::string& id) {
    std::ifstream in(std::filesystem::path(GAME_SOURCE_DIR) / "assets" /
                     MonetisationSettings::ShippedDocumentPath);
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json doc = nlohmann::json::parse(text.str());
    doc["Id"] = id;
    return doc.dump();
  }
};

TEST_F(RateButtonShippedSceneTest, RateNowWorksWhenTheDocumentAdvertisesTheGameItself) {
  struct Case {
    const char* what;
    bool ownId;
  } cases[] = {{"another app advertised", false}, {"the game itself advertised", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocumentHttp http(ShippedDocumentWithId(c.ownId ? Application::Identifier() : "com.example.other"));
    Http::SetClient(&http);
    t.prefs().SetInt(SaveKeys::Rated, 0);
    Open(kGame);
    t.Seconds(1.5);
    CloseInterstitial();
    bool iconLeft = false;
    for (GameObject* g : t.world().AllObjects()) iconLeft |= g->name == "HouseIcon" && !g->IsDestroying();
    EXPECT_EQ(iconLeft, !c.ownId) << "the game never advertises itself";

    Press("Pause");
    ASSERT_TRUE(Named("RatePanel").ActiveInHierarchy());
    const size_t links = t.app().OpenedLinks().size();
    Press("RateNow");
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::Rated, 0), 10);
    ASSERT_EQ(t.app().OpenedLinks().size(), links + 1);
    EXPECT_NE(t.app().OpenedLinks().back().find(Application::Identifier()), std::string::npos);
    EXPECT_FALSE(Named("RatePanel").ActiveSelf());
    Press("ResumeGame");
    Http::SetClient(&this->http);
  }
}

}  // namespace
