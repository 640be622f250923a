// The kit's files as they are written for a host, without a server: the
// drop-in scripts/host-ssh writes for each OpenSSH version and for a host
// reached directly or behind a balancer, and dist/haproxy's configuration as
// HAProxy reads it. No root needed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "Files.h"
#include "PtyProgram.h"
#include "TmuxTerminal.h"

namespace {

e2e::ProcessResult RunTool(std::vector<std::string> argv) {
    e2e::ProcessSetup setup;
    setup.argv = std::move(argv);
    return e2e::RunProcess(setup);
}

const std::string Source = SQX_SOURCE_DIR;

e2e::ProcessResult Print(const std::string& version, const std::string& balancer) {
    std::vector<std::string> argv = {Source + "/scripts/host-ssh", "--print", "--openssh-version",
                                     version};
    if (!balancer.empty()) argv.insert(argv.end(), {"--balancer", balancer});
    return RunTool(argv);
}

bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

struct VersionCase {
    const char* version;  // as sshd -V prints it
    const char* balancer;
    std::vector<std::string> lines;    // the drop-in has these
    std::vector<std::string> without;  // and none of these
};

// From 9.8 on sshd penalises addresses; behind a balancer its address is
// exempt. Before 9.8 the setting does not exist, and sshd -t would refuse it.
const VersionCase VersionCases[] = {
    {"OpenSSH_9.2p1 Debian-2+deb12u10, OpenSSL 3.0.19",
     "",
     {"PerSourceMaxStartups 10"},
     {"PerSourceMaxStartups none", "PerSourcePenaltyExemptList"}},
    {"OpenSSH_9.2p1 Debian-2+deb12u10",
     "192.0.2.5",
     {"PerSourceMaxStartups none"},
     {"PerSourceMaxStartups 10", "PerSourcePenaltyExemptList 192.0.2.5"}},
    {"OpenSSH_9.7p1", "192.0.2.5", {"PerSourceMaxStartups none"}, {"PerSourcePenaltyExemptList"}},
    {"OpenSSH_9.8p1 Debian-1",
     "192.0.2.5,2001:db8::5",
     {"PerSourceMaxStartups none", "PerSourcePenaltyExemptList 192.0.2.5,2001:db8::5"},
     {"PerSourceMaxStartups 10"}},
    {"OpenSSH_10.0p2 Debian-7",
     "192.0.2.0/28",
     {"PerSourceMaxStartups none", "PerSourcePenaltyExemptList 192.0.2.0/28"},
     {}},
    {"OpenSSH_10.0p2 Debian-7", "", {"PerSourceMaxStartups 10"}, {"PerSourcePenaltyExemptList"}},
    {"OpenSSH_8.5p1", "", {"PerSourceMaxStartups 10"}, {}},
};

TEST(SshKit, TheDropInsLimitsPerAddressFollowTheVersionAndTheBalancer) {
    for (const VersionCase& c : VersionCases) {
        SCOPED_TRACE(std::string(c.version) + " balancer '" + c.balancer + "'");
        auto printed = Print(c.version, c.balancer);
        ASSERT_EQ(printed.status, 0) << printed.err;
        EXPECT_TRUE(HasLine(printed.out, "ForceCommand /usr/local/lib/sqx/sqx-ssh-session") ||
                    HasLine(printed.out, "    ForceCommand /usr/local/lib/sqx/sqx-ssh-session"));
        for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(printed.out, line)) << line;
        for (const std::string& line : c.without) {
            EXPECT_EQ(printed.out.find(line), std::string::npos) << line;
        }
    }
}

// A version it cannot read, or one without the settings it needs, and a
// balancer that is not an address, are refused with the reason, never
// guessed at.
TEST(SshKit, RefusesAVersionOrBalancerItCannotWriteFor) {
    const std::pair<const char*, const char*> refused[] = {
        {"OpenSSH_8.4p1 Debian-5", "PerSourceMaxStartups"},
        {"Dropbear sshd v2022.83", "cannot tell the OpenSSH version"},
    };
    for (const auto& [version, why] : refused) {
        auto printed = Print(version, "");
        EXPECT_NE(printed.status, 0) << version;
        EXPECT_NE(printed.err.find(why), std::string::npos) << version << ": " << printed.err;
    }
    auto bad = Print("OpenSSH_9.2p1", "192.0.2.5 PermitRootLogin yes");
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("--balancer takes addresses"), std::string::npos) << bad.err;
}

TEST(SshKit, HaproxyAcceptsTheShippedConfiguration) {
    if (access("/usr/sbin/haproxy", X_OK) != 0)
        GTEST_SKIP() << "no haproxy (scripts/deps installs it)";
    auto checked = RunTool({"/usr/sbin/haproxy", "-c", "-f", Source + "/dist/haproxy/haproxy.cfg"});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_NE(checked.out.find("Configuration file is valid"), std::string::npos) << checked.out;
}

// The session wrapper on a terminal of its own, with a game that only says
// what it was given: the one word "reader" starts reader mode; anything else
// the client sends, that word with more around it too, is still ignored.
TEST(SshKit, TheWrapperPassesReaderModeForTheOneWordAlone) {
    const support::TempFolder folder("sqx-wrapper");
    const std::string game = folder.File("game");
    std::ofstream(game) << "#!/bin/sh\necho \"game given [$*]\"\n";
    std::filesystem::permissions(game, std::filesystem::perms::owner_all);
    std::string wrapper = support::ReadFile(Source + "/dist/ssh/sqx-ssh-session");
    wrapper = std::regex_replace(wrapper, std::regex("\ngame=[^\n]*"), "\ngame=" + game);
    wrapper = std::regex_replace(wrapper, std::regex("\nper_source=[^\n]*"), "\nper_source=0");
    const std::string session = folder.File("session");
    std::ofstream(session) << wrapper;

    const struct {
        const char* sent;  // nullptr: no command
        const char* given;
    } cases[] = {
        {nullptr, "[]"},    {"reader", "[--reader]"}, {"reader ", "[]"},          {"Reader", "[]"},
        {"--reader", "[]"}, {"reader; id", "[]"},     {"reader --record x", "[]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent == nullptr ? "(none)" : c.sent);
        e2e::PtyOptions options;
        if (c.sent != nullptr) options.env.emplace_back("SSH_ORIGINAL_COMMAND", c.sent);
        e2e::PtyProgram program({"/bin/sh", session, "-c", c.sent == nullptr ? "" : c.sent},
                                options);
        const std::optional<int> status = program.WaitForExit(std::chrono::seconds(10));
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 0) << program.Output();
        EXPECT_NE(program.Output().find(std::string("game given ") + c.given), std::string::npos)
            << program.Output();
    }
}

}  // namespace
