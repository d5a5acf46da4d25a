// The configuration-upgrade steps, one row each on a small fixture: the tree
// before, the changes the step makes, its result and its log lines; then the same
// step again on its own output, which must change nothing and give the same result.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/qlibc.h"
#include "drav_service.h"
#include "support/appliance.h"
#include "support/child.h"
#include "support/dir_state.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/hermetic.h"
#include "support/log_capture.h"
#include "support/tree.h"
#include "updater/configupdate/configupdate.h"

using testsupport::Dir;
using testsupport::File;
using testsupport::Gone;
using testsupport::TreeChange;

namespace {

// Where the steps work: the system's own files, laid by the test alone (the
// trees that a machine has empty, the appliance's own paths absent).
const testsupport::HermeticRoots kRoots = {{"/etc", "/usr/local", "/var/lib/dpkg"},
                                           {"/etc.defaults", "/usr/drav", "/var/packages",
                                            "/.GRINST_OK", "/.WEBINST_OK", "/usr/sbin/ipsec"}};

struct StepCase {
    // It becomes the last part of the test's name, so googletest wants it unique across all groups
    // and made of letters, digits and underscores.
    std::string name;
    int (*step)(void);
    std::vector<TreeChange> in = {};   // the fixture
    // Applied on top of the tree as it stood after the fixture. An entry that the step changes but
    // that is not listed here fails the row, and an empty list says that the step must leave the
    // tree alone, as in the rows for a missing key.
    std::vector<TreeChange> out = {};  // what the step changes in it
    // Expected from both runs. A step that fails here must fail again on the second run, and one
    // that succeeds with nothing left to do must still return 0.
    int rc = 0;
    std::vector<std::string> logs = {};  // regular expressions, each matching some line
    std::vector<std::string> standIns = {};
    std::vector<std::vector<std::string>> calls = {};
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// StepCase. It makes a failure show the row's name in place of a dump of the object's bytes.
void PrintTo(const StepCase &c, std::ostream *os) {
    *os << c.name;
}

// Every row's name for the test list.
std::string RowName(const ::testing::TestParamInfo<StepCase> &info) {
    // Used unchanged, so the row Hostname runs as
    // Rows/ConfigStep.ChangesItsTreeOnceAndLogs/Hostname and can be filtered by that.
    return info.param.name;
}

// The live settings file. A row that does not list it in its fixture lays none, and the step then
// meets whatever the bare tree holds.
const char *const kInfo = "/etc/dravinfo.conf";
// The model's defaults, which several steps consult before they touch the live file. Its folder is
// among the roots kept absent, so a row that depends on a default has to lay this file itself.
const char *const kDefaults = "/etc.defaults/dravinfo.conf";

// The stored forms of a password: the current one, and the old string form.
std::string Encrypted(const std::string &plain) {
    // The buffer is zero-filled and far larger than the result. Returning c_str() cuts the text at
    // its first zero byte, so callers get just the stored text and not 8192 bytes.
    std::string out(8192, '\0');
    // A fatal ASSERT_ macro cannot stand here because it needs a function that returns void. The
    // rows compare this text with what a step writes, so they rest on equal plain texts giving
    // equal stored texts.
    EXPECT_NE(QLIBCryptSzEncrypt(plain.c_str(), out.data(), 8192), nullptr);
    return out.c_str();
}
std::string OldForm(const std::string &plain) {
    // The cipher is handled as a C string: strlen stops at its first zero byte, and one more byte,
    // the closing zero, is encoded with it. A cipher of 4 bytes without a zero thus gives 5 bytes
    // and 8 base64 characters, while one with a zero at index 2 gives only 3 bytes.
    std::string cipher(4096, '\0');
    EXPECT_EQ(DRAVStrCrypt(plain.c_str(), cipher.data(), 4096), 0);
    const char *text = DRAVEncodingBase64EncodeStr(cipher.c_str(), strlen(cipher.c_str()) + 1);
    // Building a std::string from a null pointer is undefined, so a failed encoding becomes an
    // empty text.
    return text != nullptr ? text : "";
}

// Rows whose target is the live settings file. The expected texts fix the position of every line
// as well as its value: a key that is renamed or rewritten keeps its place (run_ntp_client stands
// where run_ntpd stood), while a key that is new to the file goes to the end. The exception is a
// value moved under a new name by removal and append, as with run_ntpdate and eventpass.
std::vector<StepCase> InfoFileCases() {
    // Computed with the same library call that the steps are measured against, so these rows check
    // where the value lands and that the marker follows it. That the value decrypts again is
    // checked by the ConfigStepPasswords test.
    const std::string enc = Encrypted("secret");
    // Old and current forms share the key eventpasscrypted, and the marker
    // eventpasscrypted_upgraded tells them apart. The marked row holds the current form and must
    // stay as it is; without the marker a second run would take the new value for an old one and
    // decode it again.
    const std::string old = OldForm("secret");
    // The six warning keys rotate within two groups of three: usb 1, sdcard 2, esata 3 become 2,
    // 3, 1, and 4, 5, 6 become 5, 6, 4. A further rotation would give 3, 1, 2, so
    // warning_percent_upgraded has to stop it. With one key missing the result is -1 and the file
    // is unchanged, marker included. The sleep keys are dropped when the default is absent or
    // empty and kept only when it has a value.
    return {
        {.name = "EventPassToCrypted",
         .step = UpdateEventPassToCrypted,
         .in = {File(kInfo, "hostname=\"nas\"\neventpass=\"secret\"\nmailto=\"a@b\"\n")},
         .out = {File(kInfo, "hostname=\"nas\"\nmailto=\"a@b\"\neventpasscrypted=\"" + enc +
                                 "\"\neventpasscrypted_upgraded=\"yes\"\n")}},
        {.name = "EventPassToCryptedWithoutPassword",
         .step = UpdateEventPassToCrypted,
         .in = {File(kInfo, "hostname=\"nas\"\n")}},
        {.name = "EventPassCryptOldForm",
         .step = UpdateEventPassCrypt,
         .in = {File(kInfo, "eventpasscrypted=\"" + old + "\"\nhostname=\"nas\"\n")},
         .out = {File(kInfo, "eventpasscrypted=\"" + enc +
                                 "\"\nhostname=\"nas\"\neventpasscrypted_upgraded=\"yes\"\n")}},
        {.name = "EventPassCryptMarked",
         .step = UpdateEventPassCrypt,
         .in = {File(kInfo,
                     "eventpasscrypted=\"" + enc + "\"\neventpasscrypted_upgraded=\"yes\"\n")}},
        {.name = "EventPassCryptNotBase64",
         .step = UpdateEventPassCrypt,
         .in = {File(kInfo, "eventpasscrypted=\"a*b\"\n")},
         .rc = -1,
         .logs = {"updater_lib:[0-9]+ DRAVEncodingBase64Decode failed"}},
        {.name = "NtpToNtpd",
         .step = UpdateNtpToNtpd,
         .in = {File(kInfo, "run_ntpdate=yes\nhostname=\"nas\"\n")},
         .out = {File(kInfo, "hostname=\"nas\"\nrun_ntpd=\"yes\"\n")},
         .logs = {"updater_lib:[0-9]+ updater: UpdateNtpToNtpd, err=0"}},
        {.name = "NtpToNtpdWithoutKey",
         .step = UpdateNtpToNtpd,
         .in = {File(kInfo, "hostname=\"nas\"\n")},
         .logs = {"updater_lib:[0-9]+ Failed to get run_ntpdate in /etc/dravinfo.conf.\\[0x2000 "
                  "file_get_key_value.cpp:[0-9]+\\]",
                  "updater_lib:[0-9]+ updater: UpdateNtpToNtpd, err=0"}},
        {.name = "NtpdToNtpClient",
         .step = UpdateNtpdToNtpClient,
         .in = {File(kInfo, "run_ntpd=\"no\"\n")},
         .out = {File(kInfo, "run_ntp_client=\"no\"\nrun_ntp_server=\"no\"\n")}},
        {.name = "NtpdToNtpClientWithoutKey",
         .step = UpdateNtpdToNtpClient,
         .in = {File(kInfo, "hostname=\"nas\"\n")},
         .out = {File(kInfo, "hostname=\"nas\"\nrun_ntp_server=\"no\"\n")},
         .logs =
             {"updater_lib:[0-9]+ Failed to get run_ntpd in /etc/dravinfo.conf. \\[0x2000 .*\\]"}},
        {.name = "WarningPercentKeys",
         .step = UpdateWarningPercentKeys,
         .in = {File(
             kInfo,
             "usb_disk_warning_percent=\"1\"\nsdcard_warning_percent=\"2\"\n"
             "esata_disk_warning_percent=\"3\"\nusb_partition_warning_percent=\"4\"\n"
             "sdcard_partition_warning_percent=\"5\"\nesata_partition_warning_percent=\"6\"\n")},
         .out = {File(
             kInfo,
             "usb_disk_warning_percent=\"2\"\nsdcard_warning_percent=\"3\"\n"
             "esata_disk_warning_percent=\"1\"\nusb_partition_warning_percent=\"5\"\n"
             "sdcard_partition_warning_percent=\"6\"\nesata_partition_warning_percent=\"4\"\n"
             "warning_percent_upgraded=\"yes\"\n")}},
        {.name = "WarningPercentKeysOneMissing",
         .step = UpdateWarningPercentKeys,
         .in = {File(
             kInfo,
             "usb_disk_warning_percent=\"1\"\nsdcard_warning_percent=\"2\"\n"
             "usb_partition_warning_percent=\"4\"\n"
             "sdcard_partition_warning_percent=\"5\"\nesata_partition_warning_percent=\"6\"\n")},
         .rc = -1,
         .logs = {"updater_lib:[0-9]+ Failed to get key esata_disk_warning_percent from file "
                  "/etc/dravinfo.conf."}},
        {.name = "SetConfigureToNo",
         .step = MigrateSetConfigureToNo,
         .in = {File(kInfo, "configured=\"yes\"\n")},
         .out = {File(kInfo, "configured=\"no\"\n")},
         .logs = {"updater_lib:[0-9]+ \\[MigrateSetConfigureToNo\\] Success to set 'configured' of "
                  "/etc/dravinfo.conf to no"}},
        {.name = "SetConfigureToNoAfterInstaller",
         .step = MigrateSetConfigureToNo,
         .in = {File(kInfo, "configured=\"yes\"\n"), File("/.GRINST_OK", "")}},
        {.name = "CheckInfoMaxLanPort",
         .step = MigrateCheckInfoMaxLanPort,
         .in = {File(kDefaults, "maxlanport=\"4\"\n"), File(kInfo, "maxlanport=\"2\"\n")},
         .out = {File(kInfo, "maxlanport=\"4\"\n")},
         .logs = {"updater_lib:[0-9]+ \\[MigrateCheckInfoMaxLanPort\\] Success !"}},
        {.name = "CheckInfoMaxLanPortWithoutDefault",
         .step = MigrateCheckInfoMaxLanPort,
         .in = {File(kDefaults, "unique=\"m\"\n"), File(kInfo, "maxlanport=\"2\"\n")},
         .rc = -1,
         .logs =
             {"updater_lib:[0-9]+ \\[MigrateCheckInfoMaxLanPort\\] failed to get maxlanport from "
              "/etc.defaults/dravinfo.conf errno=\\[0x2000 .*\\]",
              "updater_lib:[0-9]+ \\[MigrateCheckInfoMaxLanPort\\] Failed !"}},
        {.name = "SataDeepSleepKeysModelWithout",
         .step = UpdateSataDeepSleepKeys,
         .in = {File(kDefaults, "unique=\"m\"\n"),
                File(kInfo,
                     "sata_deep_sleep_en=\"yes\"\nhostname=\"nas\"\nsatadeepsleeptimer=\"10\"\n")},
         .out = {File(kInfo, "hostname=\"nas\"\n")}},
        {.name = "SataDeepSleepKeysEmptyDefault",
         .step = UpdateSataDeepSleepKeys,
         .in = {File(kDefaults, "sata_deep_sleep_en=\n"),
                File(kInfo, "sata_deep_sleep_en=\"yes\"\nsatadeepsleeptimer=\"10\"\n")},
         .out = {File(kInfo, "")}},
        {.name = "SataDeepSleepKeysModelWith",
         .step = UpdateSataDeepSleepKeys,
         .in = {File(kDefaults, "sata_deep_sleep_en=\"yes\"\n"),
                File(kInfo, "sata_deep_sleep_en=\"yes\"\nsatadeepsleeptimer=\"10\"\n")}},
    };
}

// Rows for the SMS, SNMP, DDNS and VPN client files. A missing file is judged step by step:
// UpdateSmsPasswdCrypt and UpdateOpenVpnPlugin return 0, while UpdateSmsOrange returns -1 and
// logs. Keep that difference when changing one of them.
std::vector<StepCase> ServiceCases() {
    // The password step rewrites only the [dravsms] section, whose lines lose their tab, and
    // copies [Orange] byte for byte. The Orange step removes the [Orange] section in any case, but
    // resets the account (clickatell, disabled, empty user and password) only when the server in
    // use was Orange.
    const char *sms = "/usr/drav/etc/dravsms.conf";
    // The rename row moves a section to the end of the file under its new name. If both sections
    // exist, their contents decide: with the same user "u" the old one is a leftover of a run cut
    // short and is dropped, with users "u" and "v" both stay. Without the two rename keys in the
    // defaults nothing is renamed.
    const char *ddns = "/etc/ddns.conf";
    // With runsnmpd "YES", in capitals here, the community line is added after the present content
    // and mode 0600 is kept. With "no" the whole file is replaced by that one line. The second run
    // must not append the line again.
    const char *snmp = "/usr/drav/etc/snmpd.conf";
    // The step chooses by name and kind: ovpn_*.conf files and client_o* files are edited, the
    // .bak file and a folder that is named like a .conf file are left alone.
    const std::string vpn = "/usr/drav/etc/dravvpnclient/openvpn/";
    // Two words, the library and the script it calls. The ovpn_*.conf files get them as "plugin="
    // and the client_o* files as "plugin ". In a client file only the first plugin line is
    // replaced, and client_owork, which has none, gets none.
    const std::string plugin =
        "/lib/openvpn/openvpn-down-root.so /usr/drav/etc.defaults/dravvpnclient/scripts/ip-down";
    const std::string old = OldForm("secret");
    const std::string enc = Encrypted("secret");
    // The folder takes 36 characters, so the whole path has 36 + 5 + 80 + 5 = 126. The file itself
    // is empty, which also shows that a file without any key still gets its plugin line.
    const std::string longName(80, 'n');  // a path past 99 characters
    return {
        {.name = "SmsPasswdCrypt",
         .step = UpdateSmsPasswdCrypt,
         .in = {File(sms, "[dravsms]\n\tserver=\"clickatell\"\n\tpasswd=\"" + old +
                              "\"\n[Orange]\n\tserver=\"o\"\n")},
         .out = {File(sms, "[dravsms]\npasswd=\"" + enc +
                               "\"\nserver=\"clickatell\"\npasswd_upgraded=\"yes\"\n[Orange]\n"
                               "\tserver=\"o\"\n")}},
        {.name = "SmsPasswdCryptNotBase64",
         .step = UpdateSmsPasswdCrypt,
         .in = {File(sms, "[dravsms]\n\tserver=\"clickatell\"\n\tpasswd=\"no*base64\"\n")},
         .rc = -1,
         .logs = {"updater_lib:[0-9]+ DRAVEncodingBase64Decode failed"}},
        {.name = "SmsPasswdCryptWithoutFile", .step = UpdateSmsPasswdCrypt},
        {.name = "SnmpdConfRunning",
         .step = UpdateSnmpdConf,
         .in = {File(kInfo, "runsnmpd=\"YES\"\n"), File(snmp, "syslocation home\n", 0600)},
         .out = {File(snmp, "syslocation home\n\nrocommunity mlwk localhost\n", 0600)}},
        {.name = "SnmpdConfStopped",
         .step = UpdateSnmpdConf,
         .in = {File(kInfo, "runsnmpd=\"no\"\n"), File(kDefaults, "snmp_rocommunity=\"qrst\"\n"),
                File(snmp, "syslocation home\n")},
         .out = {File(snmp, "rocommunity qrst localhost\n")}},
        {.name = "SnmpdConfWithoutFolder",
         .step = UpdateSnmpdConf,
         .in = {File(kInfo, "runsnmpd=\"no\"\n")},
         .rc = -1,
         .logs = {"updater_lib:[0-9]+ fail to open \\[/usr/drav/etc/snmpd.conf\\]! errno=2/.*"}},
        {.name = "DDNSHeartbeat",
         .step = UpdateDDNSHeartbeat,
         .in = {File(ddns, "[Dravonix]\n\tprovider=Dravonix\n[other]\n\tprovider=x\n")},
         .out = {File(ddns,
                      "[Dravonix]\n\tenable_heartbeat=yes\n\tprovider=Dravonix\n[other]\n"
                      "\tprovider=x\n")}},
        {.name = "DDNSHeartbeatWithoutSection",
         .step = UpdateDDNSHeartbeat,
         .in = {File(ddns, "[other]\n\tprovider=x\n")}},
        {.name = "DDNSConfDNSPod",
         .step = UpdateDDNSConfDNSPod,
         .in = {File(kDefaults, "ddns_rename_from=\"dnspod.com\"\nddns_rename_to=\"dnspod.cn\"\n"),
                File(ddns,
                     "[dnspod.com]\n\tprovider=dnspod.com\n\tuser=u\n[other]\n\tprovider=x\n")},
         .out = {File(ddns,
                      "[other]\n\tprovider=x\n[dnspod.cn]\n\tprovider=dnspod.cn\n\tuser=u\n")},
         .logs =
             {"updater_lib:[0-9]+ \\[UpdateDDNSConfDNSPod\\] section \\[dnspod.cn\\]: Success"}},
        {.name = "DDNSConfDNSPodInterrupted",
         .step = UpdateDDNSConfDNSPod,
         .in = {File(kDefaults, "ddns_rename_from=\"dnspod.com\"\nddns_rename_to=\"dnspod.cn\"\n"),
                File(ddns,
                     "[dnspod.com]\n\tprovider=dnspod.com\n\tuser=u\n\n[dnspod.cn]\n"
                     "\tprovider=dnspod.cn\n\tuser=u\n")},
         .out = {File(ddns, "[dnspod.cn]\n\tprovider=dnspod.cn\n\tuser=u\n")}},
        {.name = "DDNSConfDNSPodBothOwn",
         .step = UpdateDDNSConfDNSPod,
         .in = {File(kDefaults, "ddns_rename_from=\"dnspod.com\"\nddns_rename_to=\"dnspod.cn\"\n"),
                File(ddns,
                     "[dnspod.com]\n\tprovider=dnspod.com\n\tuser=u\n[dnspod.cn]\n"
                     "\tprovider=dnspod.cn\n\tuser=v\n")}},
        {.name = "DDNSConfDNSPodWithoutNames",
         .step = UpdateDDNSConfDNSPod,
         .in = {File(ddns, "[dnspod.com]\n\tprovider=dnspod.com\n")}},
        {.name = "SmsOrange",
         .step = UpdateSmsOrange,
         .in = {File(sms,
                     "[dravsms]\n\tserver=\"Orange\"\n\tsms_enable=\"yes\"\n\tuser=\"u\"\n"
                     "\tpasswd=\"p\"\n[Orange]\n\tserver=\"o\"\n[clickatell]\n\tapi=\"1\"\n")},
         .out = {File(sms,
                      "[dravsms]\n\tpasswd=\"\"\n\tsms_enable=\"no\"\n\tserver=\"clickatell\"\n"
                      "\tuser=\"\"\n[clickatell]\n\tapi=\"1\"\n")}},
        {.name = "SmsOrangeOtherProvider",
         .step = UpdateSmsOrange,
         .in = {File(sms, "[dravsms]\n\tserver=\"clickatell\"\n[Orange]\n\tserver=\"o\"\n")},
         .out = {File(sms, "[dravsms]\n\tserver=\"clickatell\"\n")}},
        // The section reader cuts a long value: a long name is another provider.
        {.name = "SmsOrangeLongServer",
         .step = UpdateSmsOrange,
         .in = {File(sms, "[dravsms]\n\tserver=\"" + std::string(64, 'c') +
                              "\"\n[Orange]\n\tserver=\"o\"\n")},
         .out = {File(sms, "[dravsms]\n\tserver=\"" + std::string(64, 'c') + "\"\n")}},
        {.name = "SmsOrangeWithoutFile",
         .step = UpdateSmsOrange,
         .rc = -1,
         .logs = {"updater_lib:[0-9]+ Failed to remove section \\[Orange\\] from "
                  "/usr/drav/etc/dravsms.conf\\[0x0900 .*\\]"}},
        {.name = "OpenVpnPlugin",
         .step = UpdateOpenVpnPlugin,
         .in = {File(vpn + "ovpn_home.conf", "remote=\"vpn.example\"\n"),
                File(vpn + "client_ohome", "client\nplugin /old.so\nplugin /other.so\n"),
                File(vpn + "client_owork", "client\n"), File(vpn + "ovpn_home.bak", "x=1\n"),
                Dir(vpn + "ovpn_dir.conf"), File(vpn + "ovpn_" + longName + ".conf", "")},
         .out = {File(vpn + "ovpn_home.conf", "remote=\"vpn.example\"\nplugin=" + plugin + "\n"),
                 File(vpn + "ovpn_" + longName + ".conf", "plugin=" + plugin + "\n"),
                 File(vpn + "client_ohome", "client\nplugin " + plugin + "\nplugin /other.so\n")}},
        {.name = "OpenVpnPluginWithoutFolder",
         .step = UpdateOpenVpnPlugin,
         .logs =
             {"updater_lib:[0-9]+ Fail to open folder \\(/usr/drav/etc/dravvpnclient/openvpn\\) "
              "\\(No such file or directory\\)"}},
    };
}

// Rows for the Samba and NFS files. Several of them return -1, and the same -1 is expected on the
// second run, since the cause of the failure is still in the tree.
std::vector<StepCase> SambaCases() {
    // An account line goes when its second field is a number from 0 to 1023: 1023, 2, 0 and 999
    // go, 1024 stays. Lines that do not parse that way stay too, among them "word", -1, the
    // comment, the blank line and the one without a colon. The last line has no newline and must
    // still be judged. The mode tightens from 0644 to 0600.
    const char *passwd = "/usr/drav/etc/private/smbpasswd";
    // Both files are treated in one step, and a failure on the defaults does not spare the live
    // file: in SmbConfStepWithoutGlobal the live file loses "max protocol" although the result is
    // -1.
    const char *smbDefaults = "/usr/drav/etc.defaults/smb.conf";
    // Only the line in [global] is removed, and [share] is copied as it was. A [global] section
    // without any key counts as a failed read, hence the -1 of SmbConfEmptyGlobal.
    const char *smb = "/usr/drav/etc/smb.conf";
    // The key is added only when it is absent, so a stored "no" is kept. A missing file is not
    // created, and that is no failure.
    const char *nfs = "/etc/nfs/drav_nfs_conf";
    return {
        {.name = "Smbpasswd",
         .step = UpdateSmbpasswd,
         .in = {File(passwd,
                     "admin:1024:AAA:BBB:[U ]:LCT-1:\nguest:1023:CCC:DDD:[U ]:LCT-2:\n"
                     "daemon:2:EEE:FFF:\nbad:word:GGG:\n  # indented comment:1:\n\n"
                     "nocolon\nneg:-1:HHH:\nsys:0:III:\nlast:999:JJJ:",
                     0644)},
         .out = {File(passwd,
                      "admin:1024:AAA:BBB:[U ]:LCT-1:\nbad:word:GGG:\n  # indented comment:1:\n\n"
                      "nocolon\nneg:-1:HHH:\n",
                      0600)}},
        {.name = "SmbpasswdWithoutFile", .step = UpdateSmbpasswd, .rc = -1},
        {.name = "SmbConf",
         .step = UpdateSmbConf,
         .in = {File(smbDefaults, "[global]\n\tworkgroup=WG\n\tmax protocol=SMB2\n"),
                File(smb,
                     "[global]\n\tmax protocol=SMB2\n\tsecurity=user\n[share]\n"
                     "\tpath=/volume1/share\n")},
         .out = {File(smbDefaults, "[global]\n\tworkgroup=WG\n"),
                 File(smb, "[global]\n\tsecurity=user\n[share]\n\tpath=/volume1/share\n")}},
        {.name = "SmbConfEmptyGlobal",
         .step = UpdateSmbConf,
         .in = {File(smbDefaults, "[global]\n\tworkgroup=WG\n"), File(smb, "[global]\n[share]\n")},
         .rc = -1,
         .logs = {"updater_lib:[0-9]+ QLIBCFileGetSection\\(/usr/drav/etc/smb.conf, global\\) fail "
                  ".*"}},
        {.name = "SmbConfStepWithoutGlobal",
         .step = UpdateSmbConfStep,
         .in = {File(smbDefaults, "[share]\n\tpath=/x\n"),
                File(smb, "[global]\n\tmax protocol=SMB2\n\tworkgroup=WG\n")},
         .out = {File(smb, "[global]\n\tworkgroup=WG\n")},
         .rc = -1,
         .logs =
             {"updater_lib:[0-9]+ QLIBCFileGetSection\\(/usr/drav/etc.defaults/smb.conf, global\\) "
              "fail .*"}},
        {.name = "NfsV4Enable",
         .step = UpdateNfsV4Enable,
         .in = {File(nfs, "nfs_enable=\"yes\"\n")},
         .out = {File(nfs, "nfs_enable=\"yes\"\nnfsv4_enable=yes\n")}},
        {.name = "NfsV4EnableKept",
         .step = UpdateNfsV4Enable,
         .in = {File(nfs, "nfsv4_enable=\"no\"\n")}},
        {.name = "NfsV4EnableWithoutFile", .step = UpdateNfsV4Enable},
    };
}

// Rows for the host name, the wireless files and the crontab. The wireless lists are built by code
// because the same paths serve as fixture, as expected removals and as the fixture of a model that
// keeps them.
std::vector<StepCase> NetworkAndCronCases() {
    const std::string scripts = "/etc/sysconfig/network-scripts/";
    // The files that the step deletes on a model without wireless support. To cover a further
    // file, add its path here alone; the loop below puts it into the fixture and into the expected
    // changes.
    const std::vector<std::string> wifiFiles = {
        scripts + "ifcfg-wlan0",
        scripts + "ifcfg-lbr0",
        scripts + "ifcfg-br0",
        "/usr/drav/etc/pci-wireless.info",
        "/etc/dhcpd/dhcpd-lbr0-lbr0.info",
        "/etc/dhcpd/dhcpd-lbr0-lbr0.conf",
        "/etc/hostapd/hostapd-wlan0.info",
        "/etc/hostapd/hostapd-wlan0.conf",
    };
    // The wired interface is edited, not deleted: its BRIDGE line must go along with the bridge
    // files, and the lines around it stay.
    std::vector<TreeChange> wifiIn = {
        File(scripts + "ifcfg-eth0", "DEVICE=eth0\nBRIDGE=br0\nONBOOT=yes\n")};
    std::vector<TreeChange> wifiGone;
    for (const auto &f : wifiFiles) {
        wifiIn.push_back(File(f, "x=1\n"));
        wifiGone.push_back(Gone(f));
    }
    wifiGone.push_back(File(scripts + "ifcfg-eth0", "DEVICE=eth0\nONBOOT=yes\n"));
    // Copied once the fixture is complete, then given the one default that differs. The row that
    // uses it expects no change, so that key alone decides between removing all of the files and
    // keeping them.
    std::vector<TreeChange> wifiModel = wifiIn;
    wifiModel.push_back(File(kDefaults, "support_pci_wifi=\"yes\"\n"));
    // The rows expect calls of the first two only. Since recorded calls are compared exactly, a
    // direct call of the third would fail them.
    const std::vector<std::string> standIns = {"/bin/hostname", "/sbin/initctl",
                                               "/usr/sbin/syslog-ng"};
    // HostnameOfLabels holds the longest name taken: 10 characters of "nas-1.lan." and 54 more
    // make 64, the limit of Linux. In the crontab row the lines for vacuumdb go, even the comment
    // that mentions it, and so do those for "*.html" and "*Xhtml", while "x.html" stays. The
    // rewritten file ends in a newline, which the fixture lacks, and has mode 0644.
    return {
        {.name = "Hostname",
         .step = UpdateHostname,
         .in = {File("/etc/sysconfig/network", "NETWORKING=yes\nHOSTNAME=\"nas1\"\n"),
                File("/etc/hostname", "old\n", 0644)},
         .out = {File("/etc/hostname", "nas1\n", 0644)},
         .standIns = standIns,
         .calls = {{"/bin/hostname", "--", "nas1"}, {"/sbin/initctl", "reload", "syslog-ng"}}},
        {.name = "HostnameOfLabels",
         .step = UpdateHostname,
         .in = {File("/etc/sysconfig/network", "HOSTNAME=nas-1.lan." + std::string(54, 'x') + "\n"),
                File("/etc/hostname", "old\n", 0644)},
         .out = {File("/etc/hostname", "nas-1.lan." + std::string(54, 'x') + "\n", 0644)},
         .standIns = standIns,
         .calls = {{"/bin/hostname", "--", "nas-1.lan." + std::string(54, 'x')},
                   {"/sbin/initctl", "reload", "syslog-ng"}}},
        {.name = "HostnameEmpty",
         .step = UpdateHostname,
         .in = {File("/etc/sysconfig/network", "HOSTNAME=\n"),
                File("/etc/hostname", "old\n", 0644)},
         .rc = -1,
         .logs = {"updater_lib:[0-9]+ failed to get HOSTNAME from /etc/sysconfig/network\\[0x2000 "
                  ".*\\]"},
         .standIns = standIns},
        {.name = "HostnameQuotedEmpty",
         .step = UpdateHostname,
         .in = {File("/etc/sysconfig/network", "HOSTNAME=\"\"\n"),
                File("/etc/hostname", "old\n", 0644)},
         .rc = -1,
         .logs = {"updater_lib:[0-9]+ failed to get HOSTNAME from /etc/sysconfig/network\\[0x2000 "
                  ".*\\]"},
         .standIns = standIns},
        {.name = "RemoveWifiConf", .step = UpdateRemoveWifiConf, .in = wifiIn, .out = wifiGone},
        {.name = "RemoveWifiConfModelWithWifi", .step = UpdateRemoveWifiConf, .in = wifiModel},
        {.name = "CrondConf",
         .step = UpdateCrondConf,
         .in = {File("/etc/crontab",
                     "#minute\thour\tmdays\tmonth\twdays\twho\tcommand\n"
                     "0\t2\t*\t*\t*\troot\t/usr/bin/vacuumdb -a\n"
                     "# vacuumdb once a week\n"
                     "0\t3\t*\t*\t*\troot\t/bin/rm -f /var/log/*.html\n"
                     "0\t4\t*\t*\t*\troot\t/bin/rm -f /var/log/*Xhtml\n"
                     "0\t5\t*\t*\t*\troot\t/bin/rm -f /var/log/x.html\n"
                     "0\t6\t*\t*\t*\troot\t/usr/bin/other",
                     0600)},
         .out = {File("/etc/crontab",
                      "#minute\thour\tmdays\tmonth\twdays\twho\tcommand\n"
                      "0\t5\t*\t*\t*\troot\t/bin/rm -f /var/log/x.html\n"
                      "0\t6\t*\t*\t*\troot\t/usr/bin/other\n",
                      0644)},
         .logs = {"updater_lib:[0-9]+ UpdateCrondConf"}},
        {.name = "CrondConfWithoutCrontab", .step = UpdateCrondConf, .in = {Gone("/etc/crontab")}},
    };
}

// Rows for backup tasks, moved or deleted system files and package scripts. Where a step creates
// folders, each new folder is listed in the expected changes as well, since an unlisted entry
// counts as a difference.
std::vector<StepCase> BackupAndSystemFileCases() {
    // A list of shares becomes a list of folders: "photo,music" turns into "/photo:/music" and an
    // empty list stays empty. A task that has bkp_folders already keeps it and only loses
    // bkp_shares. This is also what makes the second run succeed, because a task with neither key
    // is a failure.
    const char *local = "/etc/dravlocalbkp.conf";
    // Read after the local file. In the failing row its task still has bkp_shares at the end,
    // which shows that the step stops at the first file it cannot convert. In the first row the
    // file is missing, and the step goes on to the next one.
    const char *net = "/etc/dravnetbkp.conf";
    const char *s3 = "/etc/dravnetbkps3.conf";
    // The certificate keeps mode 0600 on its way to the new folder. When that folder cannot be
    // made, because a plain file stands in the path, the certificate must remain at its old place.
    const char *crt = "/usr/drav/apache/conf/server-ca.crt";
    // Files with ".alt_port" in their name get "RewriteOptions Inherit" straight after
    // "RewriteEngine on"; site.conf, which lacks it, does not. A file that has the line already
    // gets no second one, which the second run relies on.
    const std::string avail = "/usr/drav/etc/sites-available/";
    // The same edit in the second folder, on a last line without a newline: the added line is put
    // on a line of its own, the file still ends without a newline, and mode 0600 is kept.
    const std::string enabled = "/usr/drav/etc/sites-enabled/";
    // A script goes only if a package folder of the same name exists: Pkg.sh matches
    // /var/packages/Pkg, Gone.sh has no match. The .txt file and the hidden script stay, although
    // a folder .Pkg was laid to match the latter.
    const std::string rcd = "/usr/local/etc/rc.d/";
    const std::string postdock = "/usr/drav/postdock/etc/";
    // The two mail files are copied here, not moved; their sources are not in the expected changes
    // and so must remain.
    const std::string oldConf = "/usr/drav/etc/packages/Quillhost/OldConf";
    // For the ipsec paths, a target that exists wins: the old copy is deleted and the new one
    // keeps its content. Otherwise the old file is moved with its mode. The dpkg status file ends
    // up empty in both rows, and is created when it was missing.
    return {
        {.name = "BackupConfs",
         .step = UpdateBackupConfs,
         .in = {File(local,
                     "[t1]\n\tbkp_shares=\"photo,music\"\n\tdest=\"usb1\"\n[t2]\n"
                     "\tbkp_shares=\"\"\n[t3]\n\tbkp_folders=\"/a\"\n\tbkp_shares=\"a\"\n"),
                File(s3, "[s]\n\tbkp_shares=\"docs\"\n")},
         .out = {File(local,
                      "[t1]\n\tdest=\"usb1\"\n\tbkp_folders=\"/photo:/music\"\n[t2]\n"
                      "\tbkp_folders=\"\"\n[t3]\n\tbkp_folders=\"/a\"\n"),
                 File(s3, "[s]\n\tbkp_folders=\"/docs\"\n")}},
        {.name = "BackupConfsStopAtTheFirstFailure",
         .step = UpdateBackupConfs,
         .in = {File(local, "[t1]\n\tdest=\"usb1\"\n"), File(net, "[n]\n\tbkp_shares=\"a\"\n")},
         .rc = -1,
         .logs = {"updater_lib:[0-9]+ Fail to convert bkp_share to bkp_folder in "
                  "/etc/dravlocalbkp.conf",
                  "updater_lib:[0-9]+ Failed to UpdateLocalBkpConf"}},
        {.name = "UnlinkManUtil",
         .step = UpdateUnlinkManUtil,
         .in = {File("/usr/drav/etc/manutil.conf", "x=1\n")},
         .out = {Gone("/usr/drav/etc/manutil.conf")},
         .logs = {"updater_lib:[0-9]+ UpdateUnlinkManUtil, err: 0"}},
        {.name = "UnlinkManUtilOnAFolder",
         .step = UpdateUnlinkManUtil,
         .in = {Dir("/usr/drav/etc/manutil.conf")},
         .rc = -1,
         .logs =
             {"updater_lib:[0-9]+ Failed to update \\[/usr/drav/etc/manutil.conf\\], errno=Is a "
              "directory",
              "updater_lib:[0-9]+ UpdateUnlinkManUtil, err: -1"}},
        {.name = "UnlinkOldPHPConf",
         .step = UpdateUnlinkOldPHPConf,
         .in = {File("/usr/drav/etc/php.ini", "x=1\n")},
         .out = {Gone("/usr/drav/etc/php.ini")},
         .logs = {"updater_lib:[0-9]+ UpdateUnlinkOldPHPConf, err: 0"}},
        {.name = "UnlinkOldPHPConfMissing",
         .step = UpdateUnlinkOldPHPConf,
         .logs = {"updater_lib:[0-9]+ UpdateUnlinkOldPHPConf, err: 0"}},
        {.name = "ServerCaCrtMove",
         .step = UpdateServerCaCrtMove,
         .in = {File(crt, "CERT\n", 0600)},
         .out = {Gone(crt), Dir("/usr/drav/etc"), Dir("/usr/drav/etc/ssl"),
                 Dir("/usr/drav/etc/ssl/ssl.intercrt"),
                 File("/usr/drav/etc/ssl/ssl.intercrt/server-ca.crt", "CERT\n", 0600)}},
        {.name = "ServerCaCrtMoveIntoAFile",
         .step = UpdateServerCaCrtMove,
         .in = {File(crt, "CERT\n"), File("/usr/drav/etc/ssl", "")},
         .rc = -1,
         .logs = {"updater_lib:[0-9]+ /bin/mkdir -p /usr/drav/etc/ssl/ssl.intercrt failed.*"}},
        {.name = "ApacheAltPortConf",
         .step = UpdateApacheAltPortConf,
         .in = {File(avail + "site.alt_port.conf",
                     "<VirtualHost>\nRewriteEngine on\nRewriteRule a b\n</VirtualHost>\n"),
                File(avail + "deep/x.alt_port", "RewriteEngine on\nRewriteOptions Inherit\n"),
                File(avail + "site.conf", "RewriteEngine on\n"),
                File(enabled + "y.alt_port_z", "RewriteEngine on", 0600)},
         .out = {File(avail + "site.alt_port.conf",
                      "<VirtualHost>\nRewriteEngine on\nRewriteOptions "
                      "Inherit\nRewriteRule a b\n</VirtualHost>\n"),
                 File(enabled + "y.alt_port_z", "RewriteEngine on\nRewriteOptions Inherit", 0600)}},
        {.name = "RcdScripts",
         .step = UpdateRcdScripts,
         .in = {File(rcd + "Pkg.sh", "#!/bin/sh\n", 0755),
                File(rcd + "Gone.sh", "#!/bin/sh\n", 0755), File(rcd + "Pkg.txt", ""),
                File(rcd + ".Pkg.sh", ""), Dir("/var/packages/Pkg"), Dir("/var/packages/.Pkg")},
         .out = {Gone(rcd + "Pkg.sh")}},
        {.name = "RcdScriptsWithoutFolder", .step = UpdateRcdScripts},
        {.name = "RcdScriptsEmptyFolder", .step = UpdateRcdScripts, .in = {Dir(rcd)}},
        {.name = "MailConfBackup",
         .step = UpdateMailConfBackup,
         .in = {File(postdock + "aliases", "root: admin\n"), File(postdock + "main.cf", "a = b\n")},
         .out = {Dir("/usr/drav/etc"), Dir("/usr/drav/etc/packages"),
                 Dir("/usr/drav/etc/packages/Quillhost"), Dir(oldConf),
                 File(oldConf + "/aliases", "root: admin\n"),
                 File(oldConf + "/main.cf", "a = b\n")}},
        {.name = "IpsecPathsMoved",
         .step = UpdateIpsecPaths,
         .in = {File("/usr/local/sbin/ipsec", "#!/bin/sh\n", 0755),
                File("/usr/local/lib/ipsec/libx.so", "ELF"),
                File("/usr/local/libexec/ipsec/pluto", "ELF", 0755)},
         .out = {Gone("/usr/local/sbin/ipsec"), File("/usr/sbin/ipsec", "#!/bin/sh\n", 0755),
                 Gone("/usr/local/lib/ipsec"), Gone("/usr/local/libexec/ipsec"), Dir("/usr/drav"),
                 Dir("/usr/drav/ipsec"), Dir("/usr/drav/ipsec/lib"),
                 File("/usr/drav/ipsec/lib/libx.so", "ELF"), Dir("/usr/drav/ipsec/libexec"),
                 File("/usr/drav/ipsec/libexec/pluto", "ELF", 0755)}},
        {.name = "IpsecPathsAlreadyMoved",
         .step = UpdateIpsecPaths,
         .in = {File("/usr/sbin/ipsec", "new", 0755), File("/usr/local/sbin/ipsec", "old", 0755),
                File("/usr/drav/ipsec/lib/l.so", "new"), File("/usr/local/lib/ipsec/l.so", "old"),
                Dir("/usr/drav/ipsec/libexec")},
         .out = {Gone("/usr/local/sbin/ipsec"), Gone("/usr/local/lib/ipsec")}},
        {.name = "DpkgStatusTruncate",
         .step = UpdateDpkgStatusTruncate,
         .in = {File("/var/lib/dpkg/status", "Package: a\nStatus: install ok installed\n")},
         .out = {File("/var/lib/dpkg/status", "")}},
        {.name = "DpkgStatusTruncateMissing",
         .step = UpdateDpkgStatusTruncate,
         .out = {File("/var/lib/dpkg/status", "")}},
    };
}

// Steps that go through the subsystems' own operations.
std::vector<StepCase> SubsystemCases() {
    // Real zone data read from the source tree, used as the zone file in the fixture and as the
    // content expected in /etc/localtime.
    const std::string tokyo =
        testsupport::ReadFile(std::string(PROJECT_SOURCE_DIR) + "/tests/service/zoneinfo/Tokyo");
    // The tzlist file laid in this folder maps Tokyo to JST-9, and that right-hand side is what
    // the row expects in /etc/TZ.
    const std::string zoneDir = "/usr/share/zoneinfo/Timezone/";
    const char *ntp = "/etc/ntp.conf";
    // Lines that run ntpdate are removed from it. Rows that lay no crontab therefore list an empty
    // one among the changes, even where ntp.conf itself is missing.
    const char *crontab = "/etc/crontab";
    const char *ddns = "/etc/ddns.conf";
    // This line has 7 + 130 + 7 = 144 characters before its newline and makes the search for a
    // preferred line fail. The row expects that ntp.conf then stays whole, because dropping the
    // servers after a failed search would leave none, and that the step still returns 0.
    const std::string longServer = "server " + std::string(130, 's') + " prefer\n";
    // The whole name has to be used to reach the section. With a name cut at 15 characters the
    // step would miss it and its password would stay in plain text.
    const std::string longName(40, 'p');   // past the 15 characters of the enumeration
    const std::string longPass(600, 'x');  // past the old 173-byte buffers
    // Both words are added in either case, and the keys decide their order: with ldapbinded "yes"
    // it is "ldap winbind", with only domainjoined set it is "winbind ldap". The LDAP key is
    // tested first, so it decides when both are set. With neither set the file is left alone.
    const char *nss = "/etc/nsswitch.conf";
    // Domain settings are removed only when the model has no domain support and the machine is a
    // member, that is with is_support 0 and is_enabled 1; the other combinations are skipped with
    // a log line. The old file is kept beside it as .bak. In the recycle bin row that fails, the
    // key cifs_recycle_bin_enabled is kept, so a later run can try again.
    const char *smb = "/usr/drav/etc/smb.conf";
    // When none of the registered interfaces exists, the list is emptied but its key stays.
    // Writing it also adds the other advanced options with their values, so the expected text is
    // longer than the fixture.
    const char *smbInfo = "/usr/drav/etc/smbinfo.conf";
    // The remaining long-value row, DDNSPasswdCrypt, covers four sections at once: a short
    // password, a long one, one that carries its marker and is skipped, and a section without a
    // password, which gets no marker.
    return {
        {.name = "Zoneinfo",
         .step = UpdateZoneinfo,
         .in = {Dir("/.machine-fixture"), File(kInfo, "timezone=\"Tokyo\"\n"),
                File(zoneDir + "Tokyo", tokyo), File(zoneDir + "tzlist", "Tokyo=JST-9\n"),
                File("/etc/sysconfig/clock", "ZONE=Timezone/Old\nUTC=false\nARC=false\n"),
                File("/etc/localtime", "old zone")},
         .out = {File("/etc/localtime", tokyo), File("/etc/TZ", "JST-9\n"),
                 File("/etc/sysconfig/clock", "ZONE=Timezone/Tokyo\nUTC=false\nARC=false\n")},
         .logs = {"update zoneinfo: Tokyo"}},
        {.name = "ZoneinfoWithoutZone",
         .step = UpdateZoneinfo,
         .in = {File(kInfo, "hostname=\"nas\"\n")},
         .rc = -1,
         .logs = {"updater_lib:[0-9]+ get timezone failed"}},
        {.name = "ZoneinfoMissingZoneFile",
         .step = UpdateZoneinfo,
         .in = {Dir("/.machine-fixture"), File(kInfo, "timezone=\"Nowhere\"\n")},
         .rc = -1,
         .logs = {"update zoneinfo: Nowhere", "updater_lib:[0-9]+ set timezone failed"}},
        {.name = "NtpConf",
         .step = UpdateNtpConf,
         .in = {File(crontab,
                     "0\t1\t*\t*\t*\troot\t/usr/sbin/ntpdate pool\n0\t2\t*\t*\t*\troot\t/x\n"),
                File(ntp,
                     "driftfile /var/lib/ntp/drift\nserver a.pool iburst\nrestrict default\n"
                     "server b.pool\nfudge 127.127.1.0 stratum 10\nlogfile /var/log/ntp\n"
                     "includefile /etc/ntp.conf.pool\n"),
                File("/etc/ntp.conf.pool", "server c.pool\n")},
         .out = {File(crontab, "0\t2\t*\t*\t*\troot\t/x\n"),
                 File(ntp, "restrict default\nserver a.pool iburst prefer\n"),
                 Gone("/etc/ntp.conf.pool")}},
        {.name = "NtpConfPreferLine",
         .step = UpdateNtpConf,
         .in = {File(ntp, "server a.pool\npeer p.pool prefer\nserver b.pool prefer\nrestrict x")},
         .out = {File(ntp, "peer p.pool prefer\nrestrict x\n"), File(crontab, "")}},
        // Comments are never a server or a prefer line: they stay where they are.
        {.name = "NtpConfKeepsComments",
         .step = UpdateNtpConf,
         .in = {File(ntp,
                     "# the servers of the pool\nserver a.pool\n;server old.pool\n"
                     "#prefer the local clock\nrestrict default\n")},
         .out = {File(ntp,
                      "# the servers of the pool\n;server old.pool\n#prefer the local clock\n"
                      "restrict default\nserver a.pool prefer\n"),
                 File(crontab, "")}},
        // ntpd reads a comment from any '#' on: an indented one, or one after a
        // server, holds no "prefer", and the servers keep one of theirs.
        {.name = "NtpConfIndentedComments",
         .step = UpdateNtpConf,
         .in = {File(ntp,
                     "server a.pool\n  # prefer the pool\nserver b.pool iburst # prefer\n"
                     "\t#server old.pool\nrestrict default\n")},
         .out = {File(ntp,
                      "  # prefer the pool\n\t#server old.pool\nrestrict default\n"
                      "server a.pool prefer\n"),
                 File(crontab, "")}},
        {.name = "NtpConfWithoutServer",
         .step = UpdateNtpConf,
         .in = {File(ntp, "restrict default\n")},
         .out = {File(ntp, "restrict default\nserver 127.127.1.0 prefer\n"), File(crontab, "")}},
        {.name = "NtpConfFailedSearchKeepsServers",
         .step = UpdateNtpConf,
         .in = {File(ntp, "server a.pool\n" + longServer)},
         .out = {File(crontab, "")},
         .logs = {"updater_lib:[0-9]+ Failed to get prefer line in /etc/ntp.conf.\\[0x0100 .*\\]"}},
        // A missing crontab is made empty by the line removal.
        {.name = "NtpConfWithoutFile", .step = UpdateNtpConf, .out = {File(crontab, "")}},
        {.name = "DDNSPasswdCrypt",
         .step = UpdateDDNSPasswdCrypt,
         .in = {File(ddns,
                     "[Dravonix]\n\tprovider=Dravonix\n\tpasswd=p1\n[" + longName +
                         "]\n\tpasswd=" + longPass +
                         "\n[marked]\n\tpasswd=x\n\tpasswd_upgraded=yes\n[nopass]\n\tuser=u\n")},
         .out = {File(ddns,
                      "[Dravonix]\n\tpasswd=" + Encrypted("p1") +
                          "\n\tprovider=Dravonix\n\tpasswd_upgraded=yes\n[" + longName +
                          "]\n\tpasswd=" + Encrypted(longPass) +
                          "\n\tpasswd_upgraded=yes\n[marked]\n\tpasswd=x\n\tpasswd_upgraded=yes\n"
                          "[nopass]\n\tuser=u\n")}},
        {.name = "DDNSPasswdCryptWithoutFile", .step = UpdateDDNSPasswdCrypt},
        {.name = "RecycleBinConfOff",
         .step = UpdateRecycleBinConf,
         .in = {File(kInfo, "hostname=\"nas\"\ncifs_recycle_bin_enabled=\"no\"\n")},
         .out = {File(kInfo, "hostname=\"nas\"\n")}},
        {.name = "RecycleBinConfShareNotStored",
         .step = UpdateRecycleBinConf,
         .in = {File(kInfo, "cifs_recycle_bin_enabled=\"yes\"\n"),
                File("/etc/passwd", "root:x:0:0::/root:/bin/sh\n"),
                File("/etc/shadow", "root:!:1:0:99999:7:::0\n", 0600),
                File("/etc/group", "users:x:100:\n"), File("/etc/group_desc", ""),
                File("/etc/dravuser.conf", ""), File("/etc/dravappprivilege.conf", ""),
                File("/usr/drav/etc/private/smbpasswd", ""),
                File(smb,
                     "[global]\n\tworkgroup=WG\n[data]\n\tpath=/volume9/data\n\twriteable=yes\n")},
         .out = {File(kInfo,
                      "cifs_recycle_bin_enabled=\"yes\"\nenable_homeshare_recyclebin=\"yes\"\n")},
         .rc = -1,
         .logs =
             {"updater_lib:[0-9]+ Upgrade recycle bin conf failed. \\[0x[0-9A-F]{4} .+:[0-9]+\\]"}},
        {.name = "RecycleBinConfOnWithoutShares",
         .step = UpdateRecycleBinConf,
         .in = {File(kInfo, "cifs_recycle_bin_enabled=\"yes\"\n"),
                File(smb, "[global]\n\tworkgroup=WG\n")},
         .out = {File(kInfo, "enable_homeshare_recyclebin=\"yes\"\n")}},
        {.name = "NsswitchLdapBeforeDomain",
         .step = UpdateNsswitch,
         .in = {File(kInfo, "ldapbinded=\"yes\"\ndomainjoined=\"yes\"\n"),
                File(nss, "passwd: files\nshadow: files\ngroup: files\n")},
         .out = {File(nss,
                      "passwd: files ldap winbind\nshadow: files ldap winbind\n"
                      "group: files ldap winbind\n")}},
        {.name = "NsswitchDomain",
         .step = UpdateNsswitch,
         .in = {File(kInfo, "domainjoined=\"YES\"\n"), File(nss, "passwd: files\n")},
         .out = {File(nss, "passwd: files winbind ldap\n")}},
        {.name = "NsswitchNeither",
         .step = UpdateNsswitch,
         .in = {File(kInfo, "ldapbinded=\"no\"\n"), File(nss, "passwd: files\n")}},
        {.name = "NsswitchWithoutFile",
         .step = UpdateNsswitch,
         .in = {File(kInfo, "domainjoined=\"yes\"\n"), Gone(nss)},
         .rc = -1,
         .logs = {"updater_lib:[0-9]+ Failed to set winbind to \\[/etc/nsswitch.conf\\]"}},
        {.name = "CheckDomainConfSupported",
         .step = MigrateCheckDomainConf,
         .in = {File(kDefaults, "supportdomain=\"yes\"\n"),
                File(smb, "[global]\n\tsecurity=ads\n\trealm=CORP.LOCAL\n")},
         .logs = {"updater_lib:[0-9]+ \\[MigrateCheckDomainConf\\] Skip removing domain config "
                  "\\(is_support: 1, is_enabled: 1\\)"}},
        {.name = "CheckDomainConfNoMember",
         .step = MigrateCheckDomainConf,
         .in = {File(kDefaults, "supportdomain=\"no\"\n"),
                File(smb, "[global]\n\tsecurity=user\n\tworkgroup=HOME\n")},
         .logs = {"updater_lib:[0-9]+ \\[MigrateCheckDomainConf\\] Skip removing domain config "
                  "\\(is_support: 0, is_enabled: 0\\)"}},
        {.name = "CheckDomainConfWithoutSamba",
         .step = MigrateCheckDomainConf,
         .in = {File(kDefaults, "supportdomain=\"no\"\n")},
         .logs = {"updater_lib:[0-9]+ Failed to WINIQuery1.\\[0x0900 .*\\]",
                  "updater_lib:[0-9]+ \\[MigrateCheckDomainConf\\] Skip removing domain config "
                  "\\(is_support: 0, is_enabled: 0\\)"}},
        {.name = "CheckDomainConfLeaves",
         .step = MigrateCheckDomainConf,
         .in = {File(kDefaults, "supportdomain=\"no\"\n"),
                File(kInfo, "enableduserhome=\"yes\"\ndomainjoined=\"yes\"\n"),
                File(nss, "passwd: files\ngroup: files\n"),
                File(smb, "[global]\n\tsecurity=domain\n\tworkgroup=CORP\n\tnetbios name=NAS1\n")},
         .out = {File(kInfo, "enableduserhome=\"no\"\ndomainjoined=\"no\"\n"),
                 File(smb,
                      "[global]\n\tsecurity=user\n\tnetbios name=NAS1\n\tworkgroup=WORKGROUP\n"),
                 File(std::string(smb) + ".bak",
                      "[global]\n\tsecurity=domain\n\tworkgroup=CORP\n\tnetbios name=NAS1\n")},
         .logs = {"updater_lib:[0-9]+ \\[MigrateCheckDomainConf\\] Success to removing config of "
                  "domain"}},
        {.name = "WinsNicListNoneLeft",
         .step = UpdateWinsNicList,
         .in = {File(smbInfo, "[global]\n    register nic=gone0,gone1\n    workgroup=HOME\n")},
         .out = {File(smbInfo,
                      "[global]\n    server signing=no\n    advanced_domain_option=no\n"
                      "    winbind expand groups=1\n    register nic=\n    enable nt4 enum=no\n"
                      "    workgroup=HOME\n")}},
        {.name = "WinsNicListWithoutFile", .step = UpdateWinsNicList},
    };
}

// Names that are no host name, or that /bin/hostname would take for its options:
// refused before anything is written or run, "/etc/hostname" as it was.
struct HostName {
    // Appended to "HostnameRefused" to form a row name, so it may hold only letters, digits and
    // underscores. It also labels failures in the test against the real command.
    const char *what;
    std::string name;
};
// Shared by the refused rows and by TheRealHostnameAgrees, so a name added here must be refused by
// the step and by /bin/hostname alike. The 65-byte name has two labels of 32 and a dot: both
// labels are of legal length, so only the total, one past the 64 that are accepted, rules it out.
// In the non-ASCII name the escape ends at "r"; a hex digit in that place would be read as part of
// it.
std::vector<HostName> BadHostNames() {
    return {
        {"Option", "--file=/etc/debian_version"},
        {"ShortOption", "-b"},
        {"Blank", "two words"},
        {"NotAscii", "J\xc3\xbcrgen-NAS"},
        {"Hash", "nas#1"},
        {"Semicolon", "nas;reboot"},
        {"Of65Bytes", std::string(32, 'a') + "." + std::string(32, 'b')},
        {"Of100Bytes", std::string(100, 'n')},
        {"LabelEndingInHyphen", "nas-.lan"},
        {"EmptyLabel", "nas..lan"},
        {"TrailingDot", "nas."},
        {"Underscore", "nas_1"},
    };
}
std::vector<StepCase> HostnameRefusedCases() {
    std::vector<StepCase> rows;
    for (const auto &n : BadHostNames())
        rows.push_back(
            {.name = std::string("HostnameRefused") + n.what,
             .step = UpdateHostname,
             .in = {File("/etc/sysconfig/network", "HOSTNAME=\"" + n.name + "\"\n"),
                    File("/etc/hostname", "old\n", 0644)},
             .rc = -1,
             .logs = {"updater_lib:[0-9]+ HOSTNAME \\[.*\\] of /etc/sysconfig/network is no valid "
                      "host name"},
             .standIns = {"/bin/hostname", "/sbin/initctl", "/usr/sbin/syslog-ng"}});
    return rows;
}

// Joins the groups into the list that googletest turns into tests. A group function that is not
// named in the loop below is compiled but none of its rows runs.
std::vector<StepCase> AllCases() {
    std::vector<StepCase> all;
    // The list deduces one element type, so each group must be a function without parameters that
    // returns a vector of StepCase.
    for (auto *group : {InfoFileCases, ServiceCases, SambaCases, NetworkAndCronCases,
                        HostnameRefusedCases, BackupAndSystemFileCases, SubsystemCases}) {
        // Held in a variable so that begin() and end() belong to the same vector; calling the
        // group twice would pair iterators of two different ones.
        auto rows = group();
        all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
}

// Puts captured log lines, indented one below the other, into failure messages. An empty list
// gives an empty text.
std::string Joined(const std::vector<std::string> &lines) {
    std::string s;
    for (const auto &l : lines) s += "  " + l + "\n";
    return s;
}

}  // namespace

class ConfigStep : public ::testing::TestWithParam<StepCase> {
  protected:
    // The appliance_ member is constructed before this runs, so the roots are laid inside the
    // environment it sets up, before the test body adds the row's fixture.
    void SetUp() override {
        // One zone for the process, whatever the zone files say.
        setenv("TZ", "UTC0", 1);
        // Nothing of the host's where the steps work.
        kRoots.Lay();
    }
    // googletest builds a new fixture object for each row, so each row gets an appliance of its
    // own, which lasts until the test object is destroyed.
    testsupport::Appliance appliance_;
};

TEST_P(ConfigStep, ChangesItsTreeOnceAndLogs) {
    const StepCase &c = GetParam();
    for (const auto &path : c.standIns) appliance_.StandIn(path);
    testsupport::ApplyToDisk(c.in);
    // Taken after the fixture is laid. The row then has to name only what the step itself changes,
    // and not its input.
    const auto before = testsupport::SnapshotTree(kRoots);
    {
        // The inner block ends the capture before the second run, so the row's log patterns apply
        // to the first run alone. The second run may log something else, for example that a key is
        // now missing.
        testsupport::LogCapture log;
        EXPECT_EQ(c.step(), c.rc);
        log.ExpectHasAll(c.logs);
    }
    const auto after = testsupport::SnapshotTree(kRoots);
    // The expected tree is the first snapshot with the row's changes applied. The comparison
    // yields a text, empty when the trees agree, so a failure prints the differences and then the
    // dump of what really changed.
    EXPECT_EQ(testsupport::TreeDiff(testsupport::Applied(before, c.out), after), "")
        << "the step changed:\n"
        << testsupport::TreeDump(before, after);
    EXPECT_EQ(testsupport::Appliance::Calls(), c.calls);

    (void)unlink(testsupport::kCallLog);
    // The call log was deleted just above, so the next reading holds only the second run. Left in
    // place, the two calls of the Hostname row would be read as four.
    EXPECT_EQ(c.step(), c.rc) << "again";
    // Compared with the tree the first run left, not with the expected one, so a mistake already
    // reported for the first run is not reported again here.
    EXPECT_EQ(testsupport::TreeDiff(after, testsupport::SnapshotTree(kRoots)), "") << "again";
    // Steps that run commands run them again: UpdateHostname leaves its file as it is but still
    // sets the name and reloads the log service.
    EXPECT_EQ(testsupport::Appliance::Calls(), c.calls) << "again";
}

// ValuesIn copies the rows into the test generator, so the vector returned by AllCases may end
// with this statement. RowName supplies the names; two equal ones would stop the program at
// registration.
INSTANTIATE_TEST_SUITE_P(Rows, ConfigStep, ::testing::ValuesIn(AllCases()), RowName);

// The real /bin/hostname sets each name the step takes, and "hostname -F", which
// reads "/etc/hostname" at the next start, takes it too; it refuses every name
// the step refuses.
TEST(ConfigHostname, TheRealHostnameAgrees) {
    testsupport::Appliance appliance;
    // The last name is the longest that is accepted, 62 + 2 = 64 characters. "123" shows that a
    // name made of digits alone is taken.
    for (const std::string &name :
         std::vector<std::string>{"nas1", "123", "nas-1.lan", std::string(62, 'a') + ".b"}) {
        SCOPED_TRACE(name);
        testsupport::WriteFile("/etc/sysconfig/network", "HOSTNAME=\"" + name + "\"\n");
        ASSERT_EQ(0, UpdateHostname());
        char now[256] = {};
        // The length passed is one less than the zero-filled buffer, so the name ends in a zero
        // byte even if the call were to cut it; POSIX does not promise one in that case.
        ASSERT_EQ(0, gethostname(now, sizeof(now) - 1));
        EXPECT_EQ(name, now);
        // Reads the file that the step has just written, so the check covers its format, final
        // newline included, and not only the name.
        const testsupport::ChildResult r =
            testsupport::RunChild({"/bin/hostname", "-F", "/etc/hostname"});
        EXPECT_EQ(0, r.status) << r.err;
    }
    for (const HostName &bad : BadHostNames()) {
        SCOPED_TRACE(bad.what);
        // Written by the test to a file of its own, because the step refuses these names and would
        // leave /etc/hostname without them.
        testsupport::WriteFile("/tmp/hostname", bad.name + "\n");
        const testsupport::ChildResult r =
            testsupport::RunChild({"/bin/hostname", "-F", "/tmp/hostname"});
        EXPECT_NE(0, r.status) << r.err;
    }
}

namespace {

// The commands ntpd reads of its configuration, each as its words, by the rule of
// ntp.conf(5) (ntpd offers no check of a file): a comment runs from a '#' to the
// line's end, a command is one line of words separated by white space, and blank
// lines are none.
std::vector<std::vector<std::string>> NtpdCommands(const std::string &conf) {
    std::vector<std::vector<std::string>> commands;
    std::istringstream in(conf);
    for (std::string line; std::getline(in, line);) {
        // Without a '#', find returns npos and substr keeps the whole line. The cut comes before
        // the split, so "a.example#note" yields the word "a.example".
        std::istringstream words(line.substr(0, line.find('#')));
        std::vector<std::string> command;
        for (std::string word; words >> word;) command.push_back(word);
        // Lines that are blank or hold only a comment give no words. Skipping them guarantees that
        // a returned command has a first word, which the caller reads with front().
        if (!command.empty()) commands.push_back(command);
    }
    return commands;
}

}  // namespace

// The preferred server of the NTP step as ntpd reads it: one server line, marked
// "prefer" before any comment it carries.
TEST(ConfigNtp, NtpdReadsOnePreferredServer) {
    testsupport::Appliance appliance;
    // Each row gives a configuration and the one server command expected after the step. In the
    // first, "prefer" occurs only in a comment, so the step still has to add the word to
    // a.example, and in front of the comment if it keeps it.
    const struct Row {
        const char *what, *conf;
        std::vector<std::string> server;  // as ntpd reads it
    } rows[] = {
        {"a comment saying prefer",
         "server a.example # prefer\nserver b.example\n",
         {"server", "a.example", "prefer"}},
        {"a comment after options",
         "server a.example iburst\t#  the main one\n",
         {"server", "a.example", "iburst", "prefer"}},
        {"a comment right after the name",
         "restrict default\nserver a.example#note\n",
         {"server", "a.example", "prefer"}},
        {"no comment", "server a.example\n", {"server", "a.example", "prefer"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::WriteFile("/etc/ntp.conf", row.conf);
        ASSERT_EQ(0, UpdateNtpConf());
        const std::string conf = testsupport::ReadFile("/etc/ntp.conf");
        std::vector<std::vector<std::string>> servers;
        // Judges the file by the words ntpd would see. A "prefer" written behind a '#' would not
        // appear among them, although a search of the raw text would find it.
        for (const auto &command : NtpdCommands(conf))
            if (command.front() == "server") servers.push_back(command);
        // The expected value is a list with exactly one command, so a second server line left in
        // the file fails just like a wrong word.
        EXPECT_EQ(std::vector<std::vector<std::string>>{row.server}, servers) << conf;
    }
}

namespace {

// A plain text of four bytes whose cipher holds a zero byte, or
// whose old stored form carries the zero after the text. Each position of the
// cipher is zero for one byte there: one position changed at a time finds it.
std::string FindPlain(bool (*fits)(const std::string &plain)) {
    // Tries at most 4 x 255 = 1020 texts. The text is built afresh for each try, so it differs
    // from "abcd" in one position only.
    for (int pos = 0; pos < 4; ++pos) {
        for (int c = 1; c < 256; ++c) {
            std::string plain = "abcd";
            plain[pos] = static_cast<char>(c);
            // The text is later written as a quoted value on one line of a settings file, where a
            // quote, a line end or white space could change what is read back. Starting at 1 also
            // keeps out the zero byte, which would end the text and which strchr would find as the
            // end of its own string.
            if (strchr("\"\r\n \t", c) == nullptr && fits(plain)) return plain;
        }
    }
    // Marks the test as failed without leaving it; the empty text returned next only satisfies the
    // return type.
    ADD_FAILURE() << "no candidate fits";
    return "";
}
// Uses the call that takes lengths and not the string form, since a zero inside the cipher would
// look like its end there. Only the first plain.size() bytes are searched, because the rest of the
// buffer is zero from the start and would always match.
bool CipherHoldsZero(const std::string &plain) {
    std::string cipher(64, '\0');
    int cb = 64;
    return DRAVBufCrypt(plain.data(), static_cast<int>(plain.size()), cipher.data(), &cb) == 0 &&
           memchr(cipher.data(), 0, plain.size()) != nullptr;
}
bool OldFormCarriesZero(const std::string &plain) {
    // With a zero inside, OldForm encodes only the part before it, so the check of the length
    // below would have no meaning.
    if (CipherHoldsZero(plain)) return false;
    std::string old = OldForm(plain);
    // Base64 text is longer than the data it stands for, so its own length is room enough: the 5
    // bytes of a four-character password come from 8 characters, into a buffer of 9.
    std::string decoded(old.size() + 1, '\0');
    int cb = static_cast<int>(decoded.size());
    // This decoder reports success with 1, while the crypt calls above report it with 0. A decoded
    // length of 4 + 1 = 5 proves that the closing zero was stored too.
    return DRAVEncodingBase64Decode(old.c_str(), static_cast<int>(old.size()), decoded.data(),
                                    &cb) == 1 &&
           cb == static_cast<int>(plain.size()) + 1;
}

// The inverse of Encrypted. It lets the tests below compare plain texts, so they do not depend on
// how the stored form looks.
std::string Decrypted(const std::string &stored) {
    std::string plain(4096, '\0');
    EXPECT_NE(QLIBCryptSzDecrypt(stored.c_str(), plain.data(), 4096), nullptr) << stored;
    return plain.c_str();
}

std::string InfoValue(const char *key) {
    char value[8192] = {0};
    // The call returns a positive number for a value it has read, so a missing key fails here
    // under its own name and not just in the caller's comparison.
    EXPECT_GT(QLIBCFileGetKeyValue(kInfo, key, value, sizeof value, 0), 0) << key;
    return value;
}

}  // namespace

TEST(ConfigStepPasswords, EveryOldFormDecryptsToItsPlainText) {
    testsupport::Appliance appliance;
    // Used only as plain text below, not in the old stored form: OldForm stops at the zero in its
    // cipher, so the rest of the password would not be in the stored text at all.
    const std::string withZero = FindPlain(CipherHoldsZero);
    const std::string carriesZero = FindPlain(OldFormCarriesZero);

    // Plain text in the live file: the event password of an old release goes
    // through both of its rows.
    for (const std::string &plain : {withZero, carriesZero}) {
        // Replaces the whole file, which also removes the marker left by the previous password.
        // With the marker still there, the steps could take the new input for upgraded.
        testsupport::WriteFile(kInfo, "eventpass=\"" + plain + "\"\n");
        EXPECT_EQ(UpdateEventPassToCrypted(), 0);
        // The first step has already encrypted the value and set the marker, so this one has to
        // leave it alone. Decoding it once more would break the comparison that follows.
        EXPECT_EQ(UpdateEventPassCrypt(), 0);
        EXPECT_EQ(Decrypted(InfoValue("eventpasscrypted")), plain) << plain;
        EXPECT_EQ(InfoValue("eventpasscrypted_upgraded"), "yes");
    }
    // The old stored form of a release between the two rows, with the zero that
    // ends the text encoded after it.
    testsupport::WriteFile(kInfo, "eventpasscrypted=\"" + OldForm(carriesZero) + "\"\n");
    EXPECT_EQ(UpdateEventPassCrypt(), 0);
    EXPECT_EQ(Decrypted(InfoValue("eventpasscrypted")), carriesZero);

    // The SMS password, kept in the old form in its section.
    const char *sms = "/usr/drav/etc/dravsms.conf";
    testsupport::WriteFile(
        sms, "[dravsms]\n\tserver=\"clickatell\"\n\tpasswd=\"" + OldForm(carriesZero) + "\"\n");
    EXPECT_EQ(UpdateSmsPasswdCrypt(), 0);
    char value[4096] = {0};
    // This reader returns 0 on success, in contrast to the key reader in InfoValue, which returns
    // a positive number.
    EXPECT_EQ(QLIBCFileGetSectionValue(sms, "dravsms", "passwd", value, sizeof value), 0);
    EXPECT_EQ(Decrypted(value), carriesZero);
}

// A password file in a folder too small for a second copy of it; its content.
std::string SmbpasswdWithoutRoomBeside(const char *passwd) {
    // Mounted before the file is written, since a mount hides what was in the folder before. The
    // content passes 700 x 1024 = 716800 bytes, so one copy fits into a megabyte and two, at more
    // than 1433600, do not.
    testsupport::MountTmpfs("tmpfs", "/usr/drav/etc/private", 1);
    std::string content;
    // The numbers start at 2000, above the range that the step removes, so it has to write back
    // every line. With removable accounts the new copy would shrink and might fit after all.
    for (int i = 0; content.size() < 700 * 1024; ++i)
        content += "user" + std::to_string(i) + ":" + std::to_string(2000 + i) + ":SECRETHASH" +
                   std::string(40, 'A') + ":\n";
    testsupport::WriteFile(passwd, content, 0600);
    return content;
}

TEST(ConfigStepSmbpasswd, AFailedWriteKeepsTheFileAndLogsNoHash) {
    testsupport::Appliance appliance;
    const char *passwd = "/usr/drav/etc/private/smbpasswd";
    const std::string content = SmbpasswdWithoutRoomBeside(passwd);
    testsupport::LogCapture log;
    EXPECT_EQ(UpdateSmbpasswd(), -1);
    // The old content can only survive if the new one is written to another file first and put in
    // place after it is complete.
    EXPECT_EQ(testsupport::ReadFile(passwd), content);
    // The file itself is the only entry left, so the unfinished copy was removed as well and does
    // not keep the small folder full.
    EXPECT_EQ(testsupport::DirNames("/usr/drav/etc/private"),
              std::vector<std::string>{"smbpasswd"});
    // The message may name the account, which helps to find the line, but the pattern ends there.
    EXPECT_TRUE(log.Has("updater_lib:[0-9]+ fputs failed \\(No space left on device\\) user[0-9]+"))
        << Joined(log.Texts());
    // Looks through all captured lines, not only the one about the failed write, for the marker
    // text that each password line of the fixture contains.
    for (const auto &text : log.Texts()) EXPECT_EQ(text.find("SECRETHASH"), std::string::npos);
}

// The rewrite ends at the first write that fails: no further line is put.
TEST(ConfigStepSmbpasswd, StopsAtTheFirstFailedWrite) {
    testsupport::Appliance appliance;
    (void)SmbpasswdWithoutRoomBeside("/usr/drav/etc/private/smbpasswd");
    testsupport::LogCapture log;
    EXPECT_EQ(UpdateSmbpasswd(), -1);
    std::vector<std::string> failedPuts;
    // Once the folder is full, each further line would fail and log in the same way, so the number
    // of these messages shows whether the loop went on.
    for (const auto &text : log.Texts())
        if (text.find("fputs failed") != std::string::npos) failedPuts.push_back(text);
    EXPECT_EQ(failedPuts.size(), 1u) << Joined(failedPuts);
}

// A file that cannot be replaced (a mount point: its rename fails) stays whole,
// and the step says so.
TEST(ConfigStepRewrite, AFileThatCannotBeReplacedStaysWhole) {
    struct Case {
        int (*step)(void);
        const char *file;
        std::string content;
        // Defaults to 0 for the crontab step, which logs that the removal failed but still reports
        // success. The other three return -1.
        int rc = 0;
        const char *log;
    } cases[] = {
        {.step = UpdateBackupConfs,
         .file = "/etc/dravlocalbkp.conf",
         .content = "[t1]\n\tbkp_shares=\"a,b\"\n",
         .rc = -1,
         .log = "updater_lib:[0-9]+ Failed to write section \\[t1\\] of /etc/dravlocalbkp.conf"
                "\\[0x2800 .*\\]"},
        {.step = UpdateCrondConf,
         .file = "/etc/crontab",
         .content = "0\t2\t*\t*\t*\troot\t/usr/bin/vacuumdb -a\n",
         .log = "updater_lib:[0-9]+ Failed to remove vacuumdb from crontab."},
        {.step = UpdateHostname,
         .file = "/etc/hostname",
         .content = "old\n",
         .rc = -1,
         .log = "updater_lib:[0-9]+ failed to write /etc/hostname \\[.*\\]"},
        {.step = UpdateSnmpdConf,
         .file = "/usr/drav/etc/snmpd.conf",
         .content = "syslocation home\n",
         .rc = -1,
         .log = "updater_lib:[0-9]+ fail to open \\[/usr/drav/etc/snmpd.conf\\]! .*"},
    };
    testsupport::Appliance appliance;
    // Read by UpdateHostname only, which has to get past its own checks before it tries to write.
    // The name is a valid one, so the failure comes from the file.
    testsupport::WriteFile("/etc/sysconfig/network", "HOSTNAME=\"nas1\"\n");
    for (const auto &c : cases) {
        testsupport::WriteFile(c.file, c.content);
        // Binding the file onto itself makes it a mount point while its content stays readable. A
        // rename onto a mount point fails with EBUSY, even for root. The file must exist before
        // the mount, which is why it is written first.
        ASSERT_EQ(mount(c.file, c.file, nullptr, MS_BIND, nullptr), 0) << c.file;
        // Everything before the last slash: "/etc/crontab" gives "/etc". This is the folder whose
        // entries are compared before and after the step.
        const std::string dir = std::string(c.file).substr(0, std::string(c.file).rfind('/'));
        const auto names = testsupport::DirNames(dir);
        testsupport::LogCapture log;
        EXPECT_EQ(c.step(), c.rc) << c.file;
        EXPECT_TRUE(log.Has(c.log)) << c.file << "\nlogged:\n" << Joined(log.Texts());
        EXPECT_EQ(testsupport::ReadFile(c.file), c.content);
        EXPECT_EQ(testsupport::DirNames(dir), names) << "no temporary file is left";
        (void)umount(c.file);
    }
}

// A link planted where a step replaces a file: the entry becomes a plain file of
// the process's owner and mode 0644; where the link led keeps its bytes, owner
// and mode (the link's target does not lend the new file its owner).
TEST(ConfigStepRewrite, ALinkAtTheFileIsReplacedNotFollowed) {
    testsupport::Appliance appliance;
    appliance.StandIn("/bin/hostname");
    testsupport::WriteFile("/etc/sysconfig/network", "HOSTNAME=\"nas1\"\n");
    // Owner 1234 and mode 0666 differ from what the new file must have, so properties taken over
    // from the target would show up in the checks below.
    testsupport::WriteFile("/tmp/elsewhere", "theirs\n", 0666);
    ASSERT_EQ(chown("/tmp/elsewhere", 1234, 1234), 0);
    (void)unlink("/etc/hostname");
    // symlink fails if the name exists, so the entry was removed just before. The result of that
    // removal is ignored because the file may not have been there.
    ASSERT_EQ(symlink("/tmp/elsewhere", "/etc/hostname"), 0);
    EXPECT_EQ(UpdateHostname(), 0);
    struct stat st;
    // lstat describes the entry itself. With stat a link that was still in place would look like
    // the regular file it leads to, and the next check would pass wrongly.
    ASSERT_EQ(lstat("/etc/hostname", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(st.st_gid, getgid());
    // The mask covers the set-user, set-group and sticky bits besides the nine permission bits, so
    // none of those may be set either.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(testsupport::ReadFile("/etc/hostname"), "nas1\n");
    ASSERT_EQ(lstat("/tmp/elsewhere", &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(testsupport::ReadFile("/tmp/elsewhere"), "theirs\n");
}

namespace {

// Runs the ip command by its full path. The fatal check ends only this helper; the calling test is
// marked as failed but continues.
void Ip(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {"/usr/sbin/ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildResult r = testsupport::RunChild(argv);
    ASSERT_EQ(0, r.status) << r.err;
}

}  // namespace

// The registered interfaces against those of the namespace: an interface that
// went is dropped, a list that stands is not written.
TEST(ConfigStepWinsNicList, KeepsTheInterfacesThatExist) {
    const char *smbInfo = "/usr/drav/etc/smbinfo.conf";
    struct Case {
        const char *nics;
        const char *after;  // nullptr: not written
    } cases[] = {
        {"wn0,gone0", "wn0"},
        {"wn0,wn1", nullptr},
    };
    testsupport::Appliance appliance;
    // A veth pair comes into being as two interfaces at once, which gives the test two real names
    // to register. "gone0" is not created, so it stands for an interface that has disappeared.
    Ip({"link", "add", "wn0", "type", "veth", "peer", "name", "wn1"});
    Ip({"link", "set", "wn0", "up"});
    Ip({"link", "set", "wn1", "up"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nics);
        // Has the four-space indent that the step's own output has in the WinsNicListNoneLeft row,
        // so the text compared for the unwritten case is in the file's usual form.
        const std::string before =
            std::string("[global]\n    register nic=") + c.nics + "\n    workgroup=HOME\n";
        testsupport::WriteFile(smbInfo, before);
        struct stat st0;
        ASSERT_EQ(stat(smbInfo, &st0), 0);
        // The second run works on the result of the first: "wn0,gone0" has become "wn0" by then,
        // and the shorter list has to stand.
        for (int run = 0; run < 2; ++run) EXPECT_EQ(UpdateWinsNicList(), 0) << run;
        if (c.after == nullptr) {
            struct stat st1;
            ASSERT_EQ(stat(smbInfo, &st1), 0);
            // A file that is replaced through a new one gets another inode, even when its text is
            // the same. An equal number therefore rules out such a rewrite, and the comparison of
            // the text covers a change made in place.
            EXPECT_EQ(st1.st_ino, st0.st_ino);
            EXPECT_EQ(testsupport::ReadFile(smbInfo), before);
        } else {
            // Read through the library and not as text, because writing the list also adds the
            // other options to the file. Only the interface list matters here.
            DRAV_WIN_ADVCONF conf = {};
            ASSERT_EQ(DRAVWinAdvConfGet(&conf), 0);
            EXPECT_STREQ(conf.szRegisterNic, c.after);
        }
    }
    // Deleting one end of a veth pair removes the other as well, so wn1 needs no command of its
    // own.
    Ip({"link", "del", "wn0"});
}
