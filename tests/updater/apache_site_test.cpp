// The web server's own reader judges the site files that the alternative-port step
// edits: "apache2 -t" over a server configuration that includes the edited file.
#include <gtest/gtest.h>
#include <unistd.h>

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
    "Include /usr/drav/etc/sites-available/site.alt_port.conf\n";

// "" when the web server reads the site file, else what it said.
std::string ApacheRefuses() {
    const testsupport::ChildResult r = testsupport::RunChild({kApache, "-t", "-f", kServerConf});
    return r.status == 0 ? "" : "apache2 -t exited with " + std::to_string(r.status) + ": " + r.err;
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
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::WriteFile(kSiteFile, row.site);
        ASSERT_EQ("", ApacheRefuses()) << "the file before the step";
        EXPECT_EQ(0, UpdateApacheAltPortConf());
        EXPECT_EQ(row.edited, testsupport::ReadFile(kSiteFile));
        EXPECT_EQ("", ApacheRefuses());
        // Again: the line is there already.
        EXPECT_EQ(0, UpdateApacheAltPortConf());
        EXPECT_EQ(row.edited, testsupport::ReadFile(kSiteFile));
    }
}
