// Event plug-ins, as small scripts in the plug-in directories.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/cxx/log.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/processes.h"
#include "support/wait.h"

using testsupport::ReadFile;
using testsupport::ReadLines;
using testsupport::WriteFile;

namespace {

constexpr const char *kCalls = "/tmp/plugin.calls";

// A plug-in script: `answer` runs for "--sdk-mod-ver", `run` for anything else;
// every run appends its name and argument to the call log.
std::string Plugin(const std::string &dir, const std::string &name, const std::string &answer,
                   const std::string &run = "", mode_t mode = 0755) {
    std::string path = dir + "/" + name;
    WriteFile(path,
              "#!/bin/sh\n"
              "if [ \"$1\" = --sdk-mod-ver ]; then\n" +
                  answer + "\nexit 0\nfi\necho \"" + name + " $*\" >> " + kCalls + "\n" + run +
                  "\n",
              mode);
    return path;
}

std::vector<std::string> Paths(const QLIBPLUGIN &h) {
    std::vector<std::string> out;
    for (int i = 0; h.pPlugins != nullptr && i < h.pPlugins->nItem; i++)
        out.emplace_back(QLIBCSzListGet(h.pPlugins, i));
    return out;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

// Which plug-ins are taken: by the version they answer, and only when root
// owns them and no one else may change them.
TEST(Plugin, VersionAnswersAndOwnershipDecideWhatIsTaken) {
    const std::string d = "/usr/libexec/share_set";
    std::string v10 = Plugin(d, "v10", "echo 1.0");
    std::string v10blank = Plugin(d, "v10blank", "printf '  1.0 \\n\\nmore'");
    std::string v20 = Plugin(d, "v20", "echo 2.0");
    std::string v21 = Plugin(d, "v21", "echo 2.1");
    std::string v20fail = Plugin(d, "v20fail", "echo 2.0; exit 3");  // the answer counts
    Plugin(d, "silent", "true");
    Plugin(d, "abc", "echo abc");
    Plugin(d, "v09", "echo 0.9");
    Plugin(d, "notexec", "echo 2.0", "", 0644);
    Plugin(d, "groupw", "echo 2.0", "", 0775);
    Plugin(d, "otherw", "echo 2.0", "", 0757);
    std::string notRoot = Plugin(d, "notroot", "echo 2.0");
    ASSERT_EQ(chown(notRoot.c_str(), 65534, 65534), 0);
    testsupport::MakeDirs(d + "/adir");
    ASSERT_EQ(symlink(v20.c_str(), (d + "/link").c_str()), 0);  // a link to a taken one
    ASSERT_EQ(symlink("/nowhere", (d + "/dangling").c_str()), 0);

    QLIBPLUGIN h;
    ASSERT_EQ(QLIBPluginInit("share", "share_set", &h), 0);
    EXPECT_EQ(h.bInit, 1);
    EXPECT_EQ(Sorted(Paths(h)), Sorted({v20, v20fail, d + "/link"}));
    EXPECT_EQ(QLIBPluginExit(&h), 0);

    ASSERT_EQ(QLIBPluginInit("user", "share_set", &h), 0);
    EXPECT_EQ(Sorted(Paths(h)), Sorted({v10, v10blank}));
    EXPECT_EQ(QLIBPluginExit(&h), 0);
    EXPECT_FALSE(testsupport::Exists(kCalls));  // only asked, never run
}

// The version question has the run's time limit: a plug-in that never answers
// is killed with everything it started, and Init goes on.
TEST(Plugin, VersionQueryThatHangsIsKilledAtTheLimit) {
    const std::string d = "/usr/libexec/task_create";
    Plugin(d, "hangs", "sleep 10 & sleep 10");
    std::string ok = Plugin(d, "ok", "echo 1.0");
    QLIBPLUGIN h;
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(QLIBPluginInit("task_scheduler", "task_create", &h), 0);
    double took = testsupport::SecondsSince(start);
    EXPECT_GE(took, 1.9);
    EXPECT_LT(took, 4.0);
    EXPECT_EQ(Paths(h), std::vector<std::string>{ok});
    EXPECT_EQ(QLIBPluginExit(&h), 0);
    // Nothing of the hanging plug-in is left running (a killed process may take
    // a moment to end).
    auto sleepers = [] { return testsupport::ProcessesWith({"sleep"}, true).size(); };
    (void)testsupport::WaitUntil([&] { return sleepers() == 0; });
    EXPECT_EQ(sleepers(), 0u);
}

TEST(Plugin, DirectoriesInOrderAndMissingOnes) {
    std::string a = Plugin("/usr/libexec/dirsvs_join", "first", "echo 1.0");
    std::string b = Plugin("/usr/local/libexec/dirsvs_join", "second", "echo 1.0");
    QLIBPLUGIN h;
    ASSERT_EQ(QLIBPluginInit("dirsvs", "dirsvs_join", &h), 0);
    EXPECT_EQ(Paths(h), (std::vector<std::string>{a, b}));
    EXPECT_EQ(QLIBPluginExit(&h), 0);

    // No directory at all: no plug-ins, and an action runs nothing.
    ASSERT_EQ(QLIBPluginInit("net", "no_such_event", &h), 0);
    EXPECT_EQ(h.bInit, 1);
    EXPECT_TRUE(Paths(h).empty());
    EXPECT_EQ(QLIBPluginAction(QLIBPLUGIN_ACTION_PRE, &h), 0);
    EXPECT_EQ(QLIBPluginExit(&h), 0);
    EXPECT_EQ(QLIBPluginExit(&h), 0);  // twice is harmless
    EXPECT_EQ(h.pPlugins, nullptr);
    EXPECT_EQ(h.pArgs, nullptr);

    // A plug-in "directory" that cannot be listed fails the initialisation.
    testsupport::LogCapture log;
    WriteFile("/usr/local/libexec/notadir", "");
    EXPECT_EQ(QLIBPluginInit("net", "notadir", &h), -1);
    EXPECT_TRUE(
        log.Has("plugin_init\\.cpp:[0-9]+ Plugin file enum fail!:/usr/local/libexec/"
                "notadir\\[0x0900 .*\\]"));
}

// Every call leaves the caller's error code as it was, also when it fails.
TEST(Plugin, CallerErrorCodeSurvivesEveryCall) {
    testsupport::LogCapture log;
    QLIBPLUGIN h;
    QLIBCErrSetEx(0x7700, "caller.c", 7);
    EXPECT_EQ(QLIBPluginInit("disk", "disk_event", &h), -1);
    EXPECT_TRUE(
        log.Has("plugin_init\\.cpp:[0-9]+ Plugin init Failed \\(module disk envent "
                "disk_event\\) \\[0x0D00 plugin_init\\.cpp:[0-9]+\\]"));
    EXPECT_EQ(QLIBCErrGet(), 0x7700);
    EXPECT_STREQ(QLIBCErrGetFile(), "plugin_init.cpp");
    EXPECT_EQ(h.bInit, 0);
    // A handle whose initialisation failed: the action runs nothing.
    EXPECT_EQ(QLIBPluginAction(QLIBPLUGIN_ACTION_POST, &h), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x7700);
    EXPECT_STREQ(QLIBCErrGetFile(), "plugin_action.cpp");
    EXPECT_EQ(QLIBPluginExit(&h), 0);

    QLIBCErrSetEx(0x7700, "caller.c", 7);
    EXPECT_EQ(QLIBPluginInit(nullptr, "e", &h), -1);
    EXPECT_EQ(QLIBPluginInit("user", nullptr, &h), -1);
    EXPECT_EQ(QLIBPluginInit("user", "e", nullptr), -1);
    EXPECT_EQ(QLIBPluginSetArg(nullptr, "A", "b"), -1);
    EXPECT_EQ(QLIBPluginAction(QLIBPLUGIN_ACTION_PRE, nullptr), -1);
    EXPECT_EQ(QLIBPluginExit(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x7700);
    ASSERT_EQ(QLIBPluginInit("user", "e", &h), 0);
    EXPECT_EQ(QLIBPluginAction(3, &h), -1);
    EXPECT_EQ(QLIBPluginAction(6, &h), -1);
    EXPECT_TRUE(log.Has("plugin_action\\.cpp:[0-9]+ Plugin action Failed \\[0x0D00 .*\\]"));
    EXPECT_EQ(QLIBPluginSetArg(&h, "", "b"), -1);
    EXPECT_EQ(QLIBPluginSetArg(&h, "A", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x7700);
    // Success leaves the code too.
    EXPECT_EQ(QLIBPluginSetArg(&h, "A", "b"), 0);
    EXPECT_EQ(QLIBPluginAction(QLIBPLUGIN_ACTION_PRE, &h), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x7700);
    EXPECT_EQ(QLIBPluginExit(&h), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x7700);
}

// A plug-in that hangs is killed at the limit, one that fails is passed over,
// and the next one runs in every case.
TEST(Plugin, ActionRunsEveryPluginWithinItsLimit) {
    const std::string d = "/usr/libexec/share_delete";
    Plugin(d, "a_hangs", "echo 2.0", "[ \"$1\" = --pre ] && sleep 10");
    Plugin(d, "b_fails", "echo 2.0", "exit 3");
    Plugin(d, "c_last", "echo 2.0");
    std::string gone = Plugin(d, "d_removed", "echo 2.0");
    std::string opened = Plugin(d, "e_opened", "echo 2.0");
    QLIBPLUGIN h;
    ASSERT_EQ(QLIBPluginInit("share", "share_delete", &h), 0);
    ASSERT_EQ(h.pPlugins->nItem, 5);
    // After the collection one plug-in goes away and one becomes writable by
    // others: neither runs.
    ASSERT_EQ(unlink(gone.c_str()), 0);
    ASSERT_EQ(chmod(opened.c_str(), 0777), 0);
    // Sort the run order so that the hanging one comes first.
    ASSERT_EQ(QLIBCSzListSort(h.pPlugins, QLIBC_SZLIST_SORT_BYTE), 0);

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(QLIBPluginAction(QLIBPLUGIN_ACTION_PRE, &h), 0);
    double took = testsupport::SecondsSince(start);
    EXPECT_GE(took, 1.9);
    EXPECT_LT(took, 4.0);
    EXPECT_EQ(QLIBPluginAction(QLIBPLUGIN_ACTION_POST, &h), 0);
    EXPECT_EQ(ReadLines(kCalls),
              (std::vector<std::string>{"a_hangs --pre", "b_fails --pre", "c_last --pre",
                                        "a_hangs --post", "b_fails --post", "c_last --post"}));
    EXPECT_EQ(QLIBPluginExit(&h), 0);
}

// The plug-ins see PATH and the handle's arguments, nothing else, byte for byte.
TEST(Plugin, ArgumentsArriveInTheEnvironmentByteForByte) {
    setenv("CALLER_SECRET", "not for plug-ins", 1);
    Plugin("/usr/libexec/share_set", "env", "echo 2.0", "cat /proc/$$/environ > /tmp/env.out");
    QLIBPLUGIN h;
    ASSERT_EQ(QLIBPluginInit("share", "share_set", &h), 0);
    const std::vector<std::pair<std::string, std::string>> args = {
        {"RESULT", "0"},
        {"SHARE_NAME", "My Share \"quoted\" 'single' $(not run) `nor this` \\back"},
        {"COMMENT", "line one\nline two\ttab\r"},
        {"UTF8", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"},
        {"EQUALS", "a=b=c"},
        {"EMPTY", ""},
    };
    for (const auto &[k, v] : args) ASSERT_EQ(QLIBPluginSetArg(&h, k.c_str(), v.c_str()), 0);
    ASSERT_EQ(QLIBPluginSetArgInt(&h, "NITEMS", -42), 0);
    ASSERT_EQ(QLIBPluginSetArg(&h, "RESULT", "1"), 0);  // replaces the earlier value
    ASSERT_EQ(QLIBPluginAction(QLIBPLUGIN_ACTION_POST, &h), 0);

    std::set<std::string> got;
    std::string env = ReadFile("/tmp/env.out");
    for (size_t pos = 0; pos < env.size();) {
        size_t end = env.find('\0', pos);
        got.insert(env.substr(pos, end - pos));
        pos = end + 1;
    }
    std::set<std::string> want = {
        "PATH=/sbin:/bin:/usr/sbin:/usr/bin:/usr/drav/sbin:/usr/drav/bin:/usr/local/sbin:"
        "/usr/local/bin",
        "NITEMS=-42", "RESULT=1"};
    for (const auto &[k, v] : args)
        if (k != "RESULT") want.insert(k + "=" + v);
    EXPECT_EQ(got, want);
    EXPECT_STREQ(getenv("CALLER_SECRET"), "not for plug-ins");  // the caller's is untouched

    // A name the environment cannot hold: the runner fails its set-up, and no
    // plug-in runs.
    ASSERT_EQ(unlink("/tmp/env.out"), 0);
    ASSERT_EQ(QLIBPluginSetArg(&h, "BAD=NAME", "x"), 0);
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBPluginAction(QLIBPLUGIN_ACTION_POST, &h), -1);
    EXPECT_EQ(QLIBCErrGet(), 0);
    EXPECT_FALSE(testsupport::Exists("/tmp/env.out"));
    EXPECT_EQ(QLIBPluginExit(&h), 0);
}
