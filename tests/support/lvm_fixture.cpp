/*
 * Installs shell scripts in place of the LVM tools and seeds the text files they share. LvmGroup
 * writes a group's files, the readers print them with cat, and the changing tools append to them
 * or rewrite them with awk. Fields are separated by "|", and the two leading blanks belong to the
 * first field, which is why the awk programs compare with "  $g".
 */
#include "support/lvm_fixture.h"

#include <cstdint>

#include "support/files.h"

namespace testsupport {

namespace {

// The group named by the last argument ("/dev/vg1" or "/dev/vg1/lv").
constexpr const char kGroupOfLast[] =
    "for last; do :; done\n"
    "g=${last#/dev/}; g=${g%%/*}\n";

}  // namespace

// A rewrite goes to a ".new" file that is then moved over the old one, since awk cannot write the
// file it is reading. In vgs the third argument, the column list, picks the file to print. In
// lvextend the free space is read before it is set to "0B": with 400 free, a volume of 600 becomes
// 1000 and the group is left with none.
void InstallLvmTools(Appliance &appliance) {
    MakeDirs("/tmp/lvm");
    appliance
        .StandIn("/sbin/vgs", std::string(kGroupOfLast) +
                                  "if [ \"$3\" = pv_name ]; then cat \"/tmp/lvm/pvs.$g\" "
                                  "2>/dev/null; exit 0; fi\n"
                                  "if [ \"$3\" = lv_name,lv_uuid,lv_size ]; then cat "
                                  "\"/tmp/lvm/lvs.$g\" 2>/dev/null; exit 0; fi\n"
                                  "cat /tmp/lvm/vgs 2>/dev/null")
        .StandIn("/sbin/pvs", "cat /tmp/lvm/pvs 2>/dev/null")
        .StandIn("/sbin/pvcreate", "for d; do :; done\necho \"  $d|||0\" >> /tmp/lvm/pvs")
        .StandIn("/sbin/vgextend",
                 "for d; do :; done\n"
                 "for a; do case $a in /dev/vg*) g=${a#/dev/};; esac; done\n"
                 "grep -q \"^  $g|\" /tmp/lvm/vgs || exit 5\n"
                 "echo \"  $d\" >> \"/tmp/lvm/pvs.$g\"\n"
                 "add=$(cat \"/.machine-fixture/md/${d##*/}/size\" 2>/dev/null || echo 0)\n"
                 "awk -F'|' -v OFS='|' -v g=\"  $g\" -v add=\"$add\" "
                 "'$1 == g { $3 = ($3 + add) \"B\"; $4 = ($4 + add) \"B\" } { print }' "
                 "/tmp/lvm/vgs > /tmp/lvm/vgs.new && mv /tmp/lvm/vgs.new /tmp/lvm/vgs")
        .StandIn("/sbin/lvextend",
                 std::string(kGroupOfLast) +
                     "[ -f \"/tmp/lvm/inactive.$g\" ] && exit 5\n"
                     "lv=${last##*/}\n"
                     "free=$(awk -F'|' -v g=\"  $g\" '$1 == g { print $4 + 0 }' /tmp/lvm/vgs)\n"
                     "awk -F'|' -v OFS='|' -v lv=\"  $lv\" -v add=\"$free\" "
                     "'$1 == lv { $3 = $3 + add } { print }' \"/tmp/lvm/lvs.$g\" > "
                     "/tmp/lvm/lvs.new && mv /tmp/lvm/lvs.new \"/tmp/lvm/lvs.$g\"\n"
                     "awk -F'|' -v OFS='|' -v g=\"  $g\" '$1 == g { $4 = \"0B\" } { print }' "
                     "/tmp/lvm/vgs > /tmp/lvm/vgs.new && mv /tmp/lvm/vgs.new /tmp/lvm/vgs")
        .StandIn("/sbin/vgchange", std::string(kGroupOfLast) +
                                       "case $1 in -an) : > \"/tmp/lvm/inactive.$g\";; "
                                       "-ay) rm -f \"/tmp/lvm/inactive.$g\";; esac");
}

// Replaces the whole group list, so the last group written is the only one listed. lvSize must not
// exceed size, or the unsigned free space wraps around: size 1000 and lvSize 600 give "1000B" and
// "400B".
void LvmGroup(const std::string &name, const std::string &uuid, uint64_t size,
              const std::string &pvs, uint64_t lvSize) {
    MakeDirs("/tmp/lvm");
    WriteFile("/tmp/lvm/vgs", "  " + name + "|" + uuid + "|" + std::to_string(size) + "B|" +
                                  std::to_string(size - lvSize) + "B|4194304B\n");
    // The text should end in a newline, because vgextend appends its line directly behind it.
    WriteFile("/tmp/lvm/pvs." + name, pvs);
    WriteFile("/tmp/lvm/lvs." + name, "  lv|lv-uuid-" + name + "|" + std::to_string(lvSize) + "\n");
}

}  // namespace testsupport
