// The company sign-in window: which addresses it loads, hands to the system browser or refuses,
// and what `open_company_sign_in` answers for each state of its windows.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "backup_test_support.h"
#include "company_window/company_site.h"
#include "company_window/decision_notes.h"
#include "core/command_registry.h"
#include "core/window_host.h"

namespace ostrabel {
namespace {

CompanySite release_site() {
  return {"https://app.ostrabel.test",
          {"checkout.stripe.com", "billing.stripe.com", "invoice.stripe.com", "buy.stripe.com"},
          "",
          ""};
}

struct NavigationCase {
  const char* url;
  CompanyNavigation navigation;
  CompanyNavigation new_window;
};

const CompanyNavigation load = CompanyNavigation::load, outside = CompanyNavigation::open_outside,
                        refuse = CompanyNavigation::refuse;

class CompanyNavigationTable : public testing::TestWithParam<NavigationCase> {};

TEST_P(CompanyNavigationTable, DecidesEachAddress) {
  const NavigationCase& c = GetParam();
  EXPECT_EQ(company_window_navigation(release_site(), c.url), c.navigation) << c.url;
  EXPECT_EQ(company_window_new_window(release_site(), c.url), c.new_window) << c.url;
}

INSTANTIATE_TEST_SUITE_P(Addresses, CompanyNavigationTable,
                         testing::Values(
                             // The site itself, any page of it.
                             NavigationCase{"https://app.ostrabel.test/?view=signin", load, outside},
                             NavigationCase{"https://app.ostrabel.test/", load, outside},
                             NavigationCase{"https://APP.Ostrabel.test/about/#team", load, outside},
                             NavigationCase{"https://app.ostrabel.test", load, outside},
                             // Not the site: a sub-domain, a parent, a look-alike, plain http, a port, a user name.
                             NavigationCase{"https://www.app.ostrabel.test/", refuse, refuse},
                             NavigationCase{"https://ostrabel.test/", refuse, refuse},
                             NavigationCase{"https://app.ostrabel.test.evil.test/", refuse, refuse},
                             NavigationCase{"https://evil.test/?https://app.ostrabel.test/", refuse, refuse},
                             NavigationCase{"http://app.ostrabel.test/", refuse, refuse},
                             NavigationCase{"https://app.ostrabel.test:443/", refuse, refuse},
                             NavigationCase{"https://app.ostrabel.test:8443/", refuse, refuse},
                             NavigationCase{"https://user@app.ostrabel.test/", refuse, refuse},
                             NavigationCase{"https://user:secret@app.ostrabel.test/", refuse, refuse},
                             NavigationCase{"https://app.ostrabel.test@evil.test/", refuse, refuse},
                             // The payment provider's pages go to the system browser, in either case.
                             NavigationCase{"https://checkout.stripe.com/c/pay/cs_test_1", outside, outside},
                             NavigationCase{"https://billing.stripe.com/p/session/x", outside, outside},
                             NavigationCase{"https://invoice.stripe.com/i/acct_1/x", outside, outside},
                             NavigationCase{"https://buy.stripe.com/test_123", outside, outside},
                             NavigationCase{"https://stripe.com/", refuse, refuse},
                             NavigationCase{"https://dashboard.stripe.com/", refuse, refuse},
                             NavigationCase{"https://checkout.stripe.com.evil.test/", refuse, refuse},
                             NavigationCase{"http://checkout.stripe.com/c/pay/x", refuse, refuse},
                             NavigationCase{"https://checkout.stripe.com:443/c/pay/x", refuse, refuse},
                             NavigationCase{"https://me@checkout.stripe.com/", refuse, refuse},
                             // Anything else.
                             NavigationCase{"app://localhost/", refuse, refuse},
                             NavigationCase{"about:blank", refuse, refuse},
                             NavigationCase{"mailto:support@ostrabel.test", refuse, refuse},
                             NavigationCase{"javascript:alert(1)", refuse, refuse},
                             NavigationCase{"file:///etc/passwd", refuse, refuse},
                             NavigationCase{"data:text/html,hi", refuse, refuse}, NavigationCase{"", refuse, refuse},
                             NavigationCase{"https://[::1]/", refuse, refuse},
                             NavigationCase{"https://app.ostrabel.test:x/", refuse, refuse}));

TEST(CompanySite, AStandInSiteWithAPortAdmitsExactlyThatPort) {
  CompanySite site = release_site();
  site.origin = "https://localhost:8443";
  EXPECT_EQ(company_window_navigation(site, "https://localhost:8443/?view=signin"), load);
  EXPECT_EQ(company_window_navigation(site, "https://localhost/"), refuse);
  EXPECT_EQ(company_window_navigation(site, "https://localhost:8444/"), refuse);
  EXPECT_EQ(company_window_navigation(site, "https://127.0.0.1:8443/"), refuse);
}

TEST(CompanySite, SignInAddressesFollowTheOrigin) {
  CompanySite site = release_site();
  EXPECT_EQ(company_sign_in_address(site, false), "https://app.ostrabel.test/?view=signin");
  EXPECT_EQ(company_sign_in_address(site, true), "https://app.ostrabel.test/?view=signin&account=forgot");
  site.origin = "https://app.ostrabel.test/";
  EXPECT_EQ(company_sign_in_address(site, false), "https://app.ostrabel.test/?view=signin");
  for (const char* origin :
       {"", "http://app.ostrabel.test", "app.ostrabel.test", "https://", "https://app.ostrabel.test/x",
        "https://app.ostrabel.test?view=app", "https://u@app.ostrabel.test"}) {
    site.origin = origin;
    EXPECT_EQ(company_sign_in_address(site, false), std::nullopt) << origin;
  }
}

TEST(CompanySite, TestSettingsApplyOnlyUnderAutomation) {
  std::map<std::string, std::string> vars{{"OSTRABEL_COMPANY_SITE_ORIGIN", "https://localhost:9000"},
                                          {"OSTRABEL_COMPANY_SITE_CERT_FILE", "/tmp/site.pem"},
                                          {"OSTRABEL_COMPANY_WINDOW_DECISIONS", "/tmp/decisions.txt"}};
  EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
    auto found = vars.find(std::string(name));
    return found == vars.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  CompanySite plain = company_site_for_run(built_company_site(), false, env);
  EXPECT_EQ(plain.origin, "https://dev.ostrabel.app");
  EXPECT_EQ(plain.certificate_file, "");
  EXPECT_EQ(plain.decisions_file, "");
  EXPECT_EQ(plain.payment_hosts.size(), 4U);
  CompanySite tested = company_site_for_run(built_company_site(), true, env);
  EXPECT_EQ(tested.origin, "https://localhost:9000");
  EXPECT_EQ(tested.certificate_file, "/tmp/site.pem");
  EXPECT_EQ(tested.decisions_file, "/tmp/decisions.txt");
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct NoteCase {
  CompanyNavigation decision;
  const char* url;
  const char* note;
};

TEST(CompanyDecisionNotes, NameTheDecisionAndTheAddressWithoutWhatMayBeSecret) {
  const NoteCase cases[] = {
      {load, "https://localhost:8443/?view=signin", "load https://localhost:8443/"},
      {load, "https://localhost:8443/redirect/home", "load https://localhost:8443/redirect/home"},
      {outside, "https://checkout.stripe.com/c/pay/cs_1#fragment", "outside https://checkout.stripe.com/c/pay/cs_1"},
      {refuse, "https://127.0.0.1:8443/page/away", "refuse https://127.0.0.1:8443/page/away"},
      {refuse, "https://user:secret@localhost:8443/page?token=secret", "refuse https://localhost:8443/page"},
      {refuse, "HTTPS://Example.INVALID/Page", "refuse https://example.invalid/Page"},
      {refuse, "https://example.invalid", "refuse https://example.invalid"},
      {refuse, "mailto:support@example.invalid", "refuse mailto:"},
      {refuse, "javascript:alert(1)", "refuse javascript:"},
      {refuse, "file:///etc/passwd", "refuse file:///etc/passwd"},
      {refuse, "", "refuse (not an address)"},
      {refuse, "https://localhost:x/", "refuse (not an address)"},
  };
  for (const NoteCase& c : cases) EXPECT_EQ(company_decision_note(c.decision, c.url), c.note) << c.url;
}

TEST(CompanyDecisionNotes, AreAddedToTheFileALineEachAndNowhereWithoutOne) {
  TempFolder folder;
  const std::filesystem::path file = folder.path() / "decisions.txt";
  note_company_decision(file, load, "https://localhost:8443/");
  note_company_decision(file, refuse, "https://127.0.0.1:8443/");
  EXPECT_EQ(file_text(file), "load https://localhost:8443/\nrefuse https://127.0.0.1:8443/\n");
  note_company_decision("", refuse, "https://127.0.0.1:8443/");
  note_company_decision(folder.path() / "missing" / "decisions.txt", refuse, "https://127.0.0.1:8443/");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
  EXPECT_EQ(file_text(file), "load https://localhost:8443/\nrefuse https://127.0.0.1:8443/\n");
}

// Windows as the command sees them: what `present` answers for each label, whether `open` builds
// the window, and what was opened with the system.
class FakeWindows : public WindowHost {
 public:
  std::map<std::string, Presented> presented;  // labels not listed are missing
  bool build_fails = false;
  std::vector<WindowRequest> opened;
  std::vector<std::string> system_opened;

  Presented present(const std::string& label) override {
    auto found = presented.find(label);
    return found == presented.end() ? Presented::missing : found->second;
  }
  bool open(const WindowRequest& request, std::string& error) override {
    if (build_fails) {
      error = "no display";
      return false;
    }
    opened.push_back(request);
    presented[request.label] = Presented::shown;
    return true;
  }
  std::string open_with_system(const std::string& url) override {
    system_opened.push_back(url);
    return "no browser here";  // a failure the handlers drop
  }
};

class OpenCompanySignIn : public testing::Test {
 protected:
  FakeWindows windows;
  CompanySite site = release_site();

  CommandResult call(const nlohmann::json& args, const std::string& label = "main", bool with_site = true) {
    HostContext host;
    host.window_label = label;
    host.windows = &windows;
    host.company_site = with_site ? &site : nullptr;
    const HostCommand* command = find_host_command("open_company_sign_in");
    EXPECT_NE(command, nullptr);
    return run_command_body(*command, args, host);
  }
};

TEST_F(OpenCompanySignIn, OpensTheSignInPageInItsOwnWindowWithoutTheBridge) {
  CommandResult result = call({{"recovery", false}});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.reply_value(), nullptr);
  ASSERT_EQ(windows.opened.size(), 1U);
  const WindowRequest& request = windows.opened[0];
  EXPECT_EQ(request.label, "company");
  EXPECT_EQ(request.url, "https://app.ostrabel.test/?view=signin");
  EXPECT_EQ(request.title, "Ostrabel — Company profiles");
  EXPECT_EQ(std::vector<int>({request.width, request.height, request.min_width, request.min_height}),
            std::vector<int>({1440, 900, 900, 650}));
  EXPECT_FALSE(request.command_bridge);

  // The handlers: the site loads, a payment page goes to the system browser, the rest stays out.
  EXPECT_TRUE(request.allow_navigation("https://app.ostrabel.test/?view=app"));
  EXPECT_FALSE(request.allow_navigation("https://checkout.stripe.com/c/pay/x"));
  EXPECT_FALSE(request.allow_navigation("https://www.app.ostrabel.test/"));
  request.new_window_requested("https://app.ostrabel.test/?legal=terms");
  request.new_window_requested("https://evil.test/");
  EXPECT_EQ(windows.system_opened, std::vector<std::string>({"https://checkout.stripe.com/c/pay/x",
                                                             "https://app.ostrabel.test/?legal=terms"}));
}

TEST_F(OpenCompanySignIn, TheWindowNotesEachDecisionInTheTestsFile) {
  TempFolder folder;
  site.decisions_file = (folder.path() / "decisions.txt").string();
  ASSERT_TRUE(call({{"recovery", false}}).ok);
  const WindowRequest& request = windows.opened.at(0);
  (void)request.allow_navigation("https://app.ostrabel.test/?view=app");
  (void)request.allow_navigation("https://checkout.stripe.com/c/pay/x");
  (void)request.allow_navigation("https://user:secret@www.app.ostrabel.test/");
  request.new_window_requested("https://app.ostrabel.test/?legal=terms");
  request.new_window_requested("https://evil.test/");
  EXPECT_EQ(file_text(site.decisions_file),
            "load https://app.ostrabel.test/\n"
            "outside https://checkout.stripe.com/c/pay/x\n"
            "refuse https://www.app.ostrabel.test/\n"
            "outside https://app.ostrabel.test/\n"
            "refuse https://evil.test/\n");
}

TEST_F(OpenCompanySignIn, ASecondCallShowsTheOpenWindowAndRecoveryHasAWindowOfItsOwn) {
  ASSERT_TRUE(call({{"recovery", false}}).ok);
  ASSERT_TRUE(call({{"recovery", false}}).ok);
  EXPECT_EQ(windows.opened.size(), 1U);
  ASSERT_TRUE(call({{"recovery", true}}).ok);
  ASSERT_EQ(windows.opened.size(), 2U);
  EXPECT_EQ(windows.opened[1].label, "company-recovery");
  EXPECT_EQ(windows.opened[1].url, "https://app.ostrabel.test/?view=signin&account=forgot");
}

TEST_F(OpenCompanySignIn, AnswersEachFailureInItsOwnWords) {
  EXPECT_EQ(call({{"recovery", false}}, "company").error, "Open company sign-in from the Ostrabel start screen.");
  EXPECT_EQ(call({{"recovery", false}}, "Main").error, "Open company sign-in from the Ostrabel start screen.");
  windows.presented["company"] = WindowHost::Presented::show_failed;
  EXPECT_EQ(call({{"recovery", false}}).error, "Could not show company sign-in");
  windows.presented["company"] = WindowHost::Presented::focus_failed;
  EXPECT_EQ(call({{"recovery", false}}).error, "Could not focus company sign-in");
  site.origin = "http://app.ostrabel.test";
  EXPECT_EQ(call({{"recovery", true}}).error, "Invalid company URL");
  site = release_site();
  windows.build_fails = true;
  EXPECT_EQ(call({{"recovery", true}}).error, "Could not open company sign-in. Check your internet connection.");
  EXPECT_TRUE(windows.opened.empty());
}

TEST_F(OpenCompanySignIn, RefusesArgumentsItCannotRead) {
  for (const nlohmann::json& args : {nlohmann::json::object(), nlohmann::json{{"recovery", "yes"}}}) {
    CommandResult result = call(args);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("open_company_sign_in"), std::string::npos) << result.error;
  }
  EXPECT_TRUE(windows.opened.empty());
}

}  // namespace
}  // namespace ostrabel
