// The web server's own reader judges the site files that the alternative-port step
// edits: "apache2 -t" over a server configuration that includes the edited file,
// and its dump of the directives as it read them ("-D DUMP_CONFIG", mod_info).
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "support/appliance.h"
#include "support/child.h"
#include "support/files.h"
#include "updater/configupdate/configupdate.h"

namespace {

constexpr const char *kApache = "/usr/sbin/apache2";
constexpr const char *kSiteFile = "/usr/drav/etc/sites-available/site.alt_port.conf";
constexpr const char *kServerConf = "/tmp/apache/httpd.conf";

// The server's own settings around the site file; only the syntax is checked, so
// nothing listens.
constexpr const char *kServerText =
    "ServerRoot /tmp/apache\nServerName localhost\nListen 8080\nPidFile /tmp/apache/pid\n"
    "ErrorLog /dev/null\n"
    "LoadModule mpm_event_module /usr/lib/apache2/modules/mod_mpm_event.so\n"
    "LoadModule rewrite_module /usr/lib/apache2/modules/mod_rewrite.so\n"
    "LoadModule info_module /usr/lib/apache2/modules/mod_info.so\n"
    "Include /usr/drav/etc/sites-available/site.alt_port.conf\n";

// "" when the web server reads the site file, else what it said.
std::string ApacheRefuses() {
    const testsupport::ChildResult r = testsupport::RunChild({kApache, "-t", "-f", kServerConf});
    return r.status == 0 ? "" : "apache2 -t exited with " + std::to_string(r.status) + ": " + r.err;
}

// How many "RewriteOptions Inherit" directives the web server reads, each a line of
// its own, and how many "RewriteEngine" ones.
struct Directives {
    int inherit = 0, engine = 0;
};
Directives ReadDirectives() {
    const testsupport::ChildResult r =
        testsupport::RunChild({kApache, "-t", "-D", "DUMP_CONFIG", "-f", kServerConf});
    Directives d;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        const size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos) continue;
        const std::string directive = line.substr(b, line.find_last_not_of(" \t") + 1 - b);
        if (directive == "RewriteOptions Inherit") ++d.inherit;
        if (directive.starts_with("RewriteEngine")) ++d.engine;
    }
    return d;
}

}  // namespace

TEST(ApacheAltPortConf, TheWebServerReadsTheEditedSiteFiles) {
    if (access(kApache, X_OK) != 0)
        GTEST_SKIP() << kApache << " is not installed (Debian package apache2)";
    testsupport::Appliance appliance;
    testsupport::MakeDirs("/tmp/apache");
    testsupport::WriteFile(kServerConf, kServerText);
    struct Row {
        const char *what, *site, *edited;
    } rows[] = {
        {"a comment after the directive",
         "<VirtualHost *:8080>\nRewriteEngine on # a comment\nRewriteRule ^/a /b\n</VirtualHost>\n",
         "<VirtualHost *:8080>\nRewriteEngine on # a comment\nRewriteOptions Inherit\n"
         "RewriteRule ^/a /b\n</VirtualHost>\n"},
        {"blanks after the directive", "<VirtualHost *:8080>\nRewriteEngine on  \n</VirtualHost>\n",
         "<VirtualHost *:8080>\nRewriteEngine on  \nRewriteOptions Inherit\n</VirtualHost>\n"},
        // The server joins a line that ends in a backslash to the next one.
        {"a directive that goes on in the next line",
         "<VirtualHost *:8080>\nRewriteEngine on \\\n  # a comment\n</VirtualHost>\n",
         "<VirtualHost *:8080>\nRewriteEngine on \\\n  # a comment\nRewriteOptions Inherit\n"
         "</VirtualHost>\n"},
        {"two hosts, one inheriting already",
         "<VirtualHost *:8080>\nRewriteEngine on # one\nRewriteOptions Inherit\n</VirtualHost>\n"
         "<VirtualHost *:8081>\nRewriteEngine on # two\n</VirtualHost>\n",
         "<VirtualHost *:8080>\nRewriteEngine on # one\nRewriteOptions Inherit\n</VirtualHost>\n"
         "<VirtualHost *:8081>\nRewriteEngine on # two\nRewriteOptions Inherit\n"
         "</VirtualHost>\n"},
        // The last line, without its newline, ends in a backslash: a newline after it
        // would join the added line to it.
        {"the file's last line ending in a backslash",
         "<VirtualHost *:8080>\n</VirtualHost>\nRewriteEngine on \\",
         "<VirtualHost *:8080>\n</VirtualHost>\nRewriteEngine on \\ \nRewriteOptions Inherit"},
        {"a comment going on to the file's end", "RewriteEngine on # a comment \\\n# more \\",
         "RewriteEngine on # a comment \\\n# more \\ \nRewriteOptions Inherit"},
        {"a backslash and a CR at the file's end", "RewriteEngine on \\\r",
         "RewriteEngine on \\\r \nRewriteOptions Inherit"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::WriteFile(kSiteFile, row.site);
        ASSERT_EQ("", ApacheRefuses()) << "the file before the step";
        EXPECT_EQ(0, UpdateApacheAltPortConf());
        EXPECT_EQ(row.edited, testsupport::ReadFile(kSiteFile));
        EXPECT_EQ("", ApacheRefuses());
        // Each engine's line is followed by the option, which the server reads as a
        // directive of its own.
        const Directives read = ReadDirectives();
        EXPECT_GT(read.engine, 0);
        EXPECT_EQ(read.engine, read.inherit);
        // Again: the line is there already.
        EXPECT_EQ(0, UpdateApacheAltPortConf());
        EXPECT_EQ(row.edited, testsupport::ReadFile(kSiteFile));
    }
}
