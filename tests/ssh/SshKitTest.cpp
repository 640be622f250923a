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

// Watching is off unless asked for: then the drop-in has a second Match
// block, for the watchers' account and its own wrapper, with the players'
// restrictions.
TEST(SshKit, TheWatchersBlockIsThereOnlyWithWatch) {
    auto plain =
        RunTool({Source + "/scripts/host-ssh", "--print", "--openssh-version", "OpenSSH_9.2p1"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.find("Match User watch"), std::string::npos);
    EXPECT_EQ(plain.out.find("sqx-ssh-watch"), std::string::npos);

    auto watch = RunTool({Source + "/scripts/host-ssh", "--print", "--openssh-version",
                          "OpenSSH_9.2p1", "--watch", "--watch-account", "lookers"});
    ASSERT_EQ(watch.status, 0) << watch.err;
    const std::size_t block = watch.out.find("\nMatch User lookers\n");
    ASSERT_NE(block, std::string::npos) << watch.out;
    const std::string after = watch.out.substr(block);
    for (const char* line :
         {"    ForceCommand /usr/local/lib/sqx/sqx-ssh-watch", "    DisableForwarding yes",
          "    MaxSessions 1", "    PubkeyAuthentication no"}) {
        EXPECT_TRUE(HasLine(after, line)) << line;
    }
    EXPECT_EQ(after.find("sqx-ssh-session"), std::string::npos);
    EXPECT_TRUE(HasLine(watch.out, "Match User play"));
}

// --keys: the players' block takes keys and nothing else (an empty password
// would let a client in before it offers its key); without it, no key.
TEST(SshKit, KeysReplaceTheEmptyPasswordOnlyWithKeys) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> lines;
        std::vector<std::string> without;
    };
    const Case cases[] = {
        {{},
         {"    PasswordAuthentication yes", "    PermitEmptyPasswords yes",
          "    PubkeyAuthentication no"},
         {"AuthenticationMethods", "AuthorizedKeysCommand"}},
        {{"--keys"},
         {"    PasswordAuthentication no", "    PermitEmptyPasswords no",
          "    PubkeyAuthentication yes", "    AuthenticationMethods publickey",
          "    AuthorizedKeysCommand /usr/bin/echo %t %k", "    AuthorizedKeysCommandUser nobody",
          "    ExposeAuthInfo yes"},
         {"PermitEmptyPasswords yes", "PubkeyAuthentication no"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "without --keys" : "with --keys");
        std::vector<std::string> argv = {Source + "/scripts/host-ssh", "--print",
                                         "--openssh-version", "OpenSSH_9.2p1"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        auto printed = RunTool(argv);
        ASSERT_EQ(printed.status, 0) << printed.err;
        for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(printed.out, line)) << line;
        for (const std::string& line : c.without) {
            EXPECT_EQ(printed.out.find(line), std::string::npos) << line;
        }
    }
}

// Settings that would land in the wrapper or in sshd's configuration are
// taken only in their plain form.
TEST(SshKit, RefusesAWaitOrWatchersAccountThatIsNotPlain) {
    const std::vector<std::pair<std::vector<std::string>, const char*>> refused = {
        {{"--wait", "0"}, "--wait takes a number of seconds"},
        {{"--wait", "10m"}, "--wait takes a number of seconds"},
        {{"--wait", "1|x"}, "--wait takes a number of seconds"},
        {{"--watch", "--watch-account", "Watch Me"}, "is not a plain account name"},
        {{"--watch", "--watch-account", "play"}, "cannot be the players'"},
    };
    for (const auto& [options, why] : refused) {
        std::vector<std::string> argv = {Source + "/scripts/host-ssh", "--print",
                                         "--openssh-version", "OpenSSH_9.2p1"};
        argv.insert(argv.end(), options.begin(), options.end());
        auto printed = RunTool(argv);
        EXPECT_NE(printed.status, 0) << options.back();
        EXPECT_NE(printed.err.find(why), std::string::npos)
            << options.back() << ": " << printed.err;
    }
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
    // It stays a moment, so that the wrapper's client is on its window first.
    std::ofstream(game) << "#!/bin/sh\necho \"game given [$*]\"\nsleep 1\n";
    std::filesystem::permissions(game, std::filesystem::perms::owner_all);
    const std::string games = folder.File("games");
    std::filesystem::create_directory(games);
    std::string wrapper = support::ReadFile(Source + "/dist/ssh/sqx-ssh-session");
    const auto set = [&wrapper](const std::string& name, const std::string& value) {
        wrapper = std::regex_replace(wrapper, std::regex("\n" + name + "=[^\n]*"),
                                     "\n" + name + "=" + value);
    };
    set("game", game);
    set("per_source", "0");
    set("games", games);
    // The game's holder's settings, filled in as host-ssh fills them in.
    const std::string lib = folder.File("lib");
    std::filesystem::create_directory(lib);
    const std::string check = lib + "/sqx-tmux-check.conf";
    for (const char* conf : {"sqx-tmux.conf", "sqx-tmux-clock.conf", "sqx-tmux-check.conf"}) {
        std::string text = support::ReadFile(Source + "/dist/ssh/" + conf);
        text = std::regex_replace(text, std::regex("CLOCK-CHECK"), check);
        text = std::regex_replace(text, std::regex("-d WAIT "), "-d 600 ");
        std::ofstream(lib + "/" + conf) << text;
    }
    set("lib", lib);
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
        const std::optional<int> status = program.WaitForExit(std::chrono::seconds(30));
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 0) << program.Output();
        EXPECT_NE(program.Output().find(std::string("game given ") + c.given), std::string::npos)
            << program.Output();
    }
}

}  // namespace
