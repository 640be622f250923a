// The kit's files as they are written for a host, without a server: the
// drop-in scripts/host-ssh writes for each OpenSSH version and for a host
// reached directly or behind a balancer, and dist/haproxy's configuration as
// HAProxy reads it. No root needed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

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

}  // namespace
