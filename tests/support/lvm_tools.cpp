/*
 * Generates shell scripts that act on one state file through awk, one record per line with its
 * kind in the first field. A reader prints selected fields in the form of the real tool; a
 * changing tool filters the whole file into a new one. Since no script keeps anything elsewhere, a
 * test can seed the state, run library code and compare the file. Tools that change the state must
 * not run at the same time, as they share one temporary file.
 */
#include "support/lvm_tools.h"

#include "support/files.h"

namespace testsupport {

namespace {

// The last argument in $d, as the library passes the device or path last, and
// its group in $g ("/dev/vg1" or "/dev/vg1/lv": "vg1").
constexpr const char *kLast =
    "for d; do :; done\n"
    "g=${d#/dev/}; g=${g%%/*}\n";

// An awk over the state with $d, $g and $add set; sizes stay whole numbers
// however large.
std::string Awk(const std::string &program) {
    // The program sits in single quotes, so it must not contain one, and its $1 and $2 are awk's
    // fields, not the shell's arguments. An unset $add arrives empty and counts as 0. No newline
    // is added, which lets lvextend place the command inside $( ).
    return "awk -v OFMT=%.0f -v CONVFMT=%.0f -v d=\"$d\" -v g=\"$g\" -v add=\"$add\" '" + program +
           "' " + kLvmState;
}

// Prints what the program prints of the state.
std::string Print(const std::string &program) {
    return Awk(program) + "\n";
}

// Runs the program over the state into a new state.
std::string Rewrite(const std::string &program) {
    const std::string s = kLvmState;
    // The new state replaces the old only when awk succeeded; redirecting straight into the state
    // file would empty it before awk read it.
    return Awk(program) + " > " + s + ".new && mv " + s + ".new " + s + "\n";
}

}  // namespace

// Rewrite programs often end in a bare negated pattern, which prints the lines that do not match
// and so drops the others. pvcreate puts its line before the first line that is not a PV, or at
// the end when there is none. vgextend looks up the size by the device's last path part, "md3" for
// "/dev/md3". lvextend fetches the free space before rewriting: a group with 400 free and a volume
// of 600 end with 0 and 1000. vgchange clears $g when given one argument, since kLast would
// otherwise take "-ay" for a group name.
void InstallLvmTools(Appliance &appliance, const std::string &state) {
    SetLvmState(state);
    appliance
        .StandIn("/sbin/vgs",
                 std::string(kLast) + "case \"$3\" in\npv_name) " +
                     Print("$1==\"pv\" && $3==g {print \"  \" $2}") +
                     ";;\nlv_name,lv_uuid,lv_size) " +
                     Print("$1==\"lv\" && $2==g {print \"  \" $3 \"|\" $4 \"|\" $5}") + ";;\n*) " +
                     Print("$1==\"vg\" {print \"  \" $2 \"|\" $3 \"|\" $4 \"B|\" $5 \"B|\" $6 "
                           "\"B\"}") +
                     ";;\nesac")
        // The volume map: one line per volume of a PV's group, or one with an
        // empty volume; else the PV list with each group's UUID and PV count.
        .StandIn("/sbin/pvs",
                 "if [ \"$2\" = pv_name,vg_name,lv_name,origin ]; then\n" +
                     Print("$1==\"pv\" {p[++n]=$2; pg[n]=$3==\"-\"?\"\":$3} "
                           "$1==\"lv\" {lv[$2]=lv[$2] \" \" $3} "
                           "END {for (i=1; i<=n; i++) {k=split(lv[pg[i]], v, \" \"); "
                           "if (pg[i]==\"\" || k==0) print \"  \" p[i] \":\" pg[i] \"::\"; "
                           "else for (j=1; j<=k; j++) print \"  \" p[i] \":\" pg[i] \":\" v[j] "
                           "\":\"}}") +
                     "exit 0\nfi\n" +
                     Print("$1==\"vg\" {u[$2]=$3} $1==\"pv\" {p[++n]=$2; pg[n]=$3; c[$3]++} "
                           "END {for (i=1; i<=n; i++) if (pg[i]==\"-\") print \"  \" p[i] "
                           "\"|||0\"; else print \"  \" p[i] \"|\" pg[i] \"|\" u[pg[i]] \"|\" "
                           "c[pg[i]]}"))
        .StandIn("/sbin/lvs", std::string(kLast) +
                                  Print("$1==\"lv\" && \"/dev/\" $2 \"/\" $3==d {print \"  \" $4}"))
        .StandIn("/sbin/lvm")
        // A new PV goes behind the others, in no group.
        .StandIn("/sbin/pvcreate",
                 std::string(kLast) + Rewrite("$1==\"pv\" && $2==d {next} $1==\"pv\" {print; next} "
                                              "!done {print \"pv \" d \" -\"; done=1} {print} "
                                              "END {if (!done) print \"pv \" d \" -\"}"))
        .StandIn("/sbin/vgextend",
                 std::string(kLast) +
                     "for a; do case $a in /dev/vg*) g=${a#/dev/};; esac; done\n"
                     "grep -q \"^vg $g \" " +
                     kLvmState +
                     " || exit 5\n"
                     "add=$(cat \"/.machine-fixture/md/${d##*/}/size\" 2>/dev/null || echo 0)\n" +
                     Rewrite("$1==\"pv\" && $2==d {$3=g; seen=1} "
                             "$1==\"vg\" && $2==g {$4+=add; $5+=add} {print} "
                             "END {if (!seen) print \"pv \" d \" \" g}"))
        .StandIn("/sbin/lvextend",
                 std::string(kLast) + "grep -q \"^inactive $g\\$\" " + kLvmState +
                     " && exit 5\n"
                     "case \" $* \" in *\" -l100%VG \"*) ;; *) echo \"only -l100%VG is modelled\" "
                     ">&2; exit 2;; esac\n"
                     "add=$(" +
                     Awk("$1==\"vg\" && $2==g {print $5}") + ")\n" +
                     Rewrite("$1==\"lv\" && \"/dev/\" $2 \"/\" $3==d {$5+=add} "
                             "$1==\"vg\" && $2==g {$5=0} {print}"))
        .StandIn("/sbin/vgchange",
                 std::string(kLast) + "[ $# -gt 1 ] || g=\ncase $1 in\n-an) " +
                     Rewrite("!($1==\"inactive\" && $2==g) {print} END {print \"inactive \" g}") +
                     ";;\n-ay) " + Rewrite("!($1==\"inactive\" && (g==\"\" || $2==g))") +
                     ";;\nesac")
        .StandIn("/sbin/pvremove", std::string(kLast) + Rewrite("!($1==\"pv\" && $2==d)"))
        .StandIn("/sbin/vgremove",
                 std::string(kLast) +
                     Rewrite("$1==\"pv\" && $3==g {$3=\"-\"} "
                             "!(($1==\"vg\" || $1==\"lv\" || $1==\"inactive\") && $2==g)"))
        .StandIn("/sbin/lvremove",
                 std::string(kLast) + Rewrite("!($1==\"lv\" && \"/dev/\" $2 \"/\" $3==d)"));
}

void SetLvmState(const std::string &state) {
    MakeDirs("/tmp/lvm");
    // Written even when the state is empty, so that awk and grep find a file to read and simply
    // match nothing.
    WriteFile(kLvmState, state);
}

// The scripts split lines at blanks, so no field may be empty or hold a blank. A PV without a
// group needs the "-", which the pvs script tests for.
std::string LvmPv(const std::string &device, const std::string &group) {
    return "pv " + device + " " + group + "\n";
}

// Sizes are plain numbers here, since the tools calculate with fields 4 and 5 (size and free); the
// vgs script appends the "B" when it prints.
std::string LvmVg(const std::string &name, const std::string &uuid, uint64_t size, uint64_t free,
                  uint64_t extentSize) {
    return "vg " + name + " " + uuid + " " + std::to_string(size) + " " + std::to_string(free) +
           " " + std::to_string(extentSize) + "\n";
}

// Group and name are separate fields that the scripts join into "/dev/<group>/<name>" to find the
// volume a path means.
std::string LvmLv(const std::string &group, const std::string &name, const std::string &uuid,
                  uint64_t size) {
    return "lv " + group + " " + name + " " + uuid + " " + std::to_string(size) + "\n";
}

}  // namespace testsupport
