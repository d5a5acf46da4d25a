#include "support/lvm_tools.h"

#include "support/appliance.h"
#include "support/files.h"

namespace testsupport {

namespace {

// The last argument in $d, as the library passes the device last.
constexpr const char *kLast = "for d; do :; done\n";

// Runs the awk program over the state, with $d and $g set, into a new state.
std::string Rewrite(const std::string &program) {
    const std::string s = kLvmState;
    return "awk -v d=\"$d\" -v g=\"$g\" '" + program + "' " + s + " > " + s + ".new && mv " + s +
           ".new " + s + "\n";
}

// Prints what the awk program prints of the state.
std::string Print(const std::string &program) {
    return "awk -v d=\"$d\" -v g=\"$g\" '" + program + "' " + kLvmState;
}

}  // namespace

void InstallLvmTools(const std::string &state) {
    MakeDirs("/tmp/lvm");
    WriteFile(kLvmState, state);
    const std::string group = "g=\"${d##*/}\"\n";
    Appliance()
        .StandIn("/sbin/vgs", std::string(kLast) + group +
                                  "case \"$3\" in\n"
                                  "pv_name) " +
                                  Print("$1==\"pv\" && $3==g {print \"  \" $2}") +
                                  " ;;\n"
                                  "lv_name,lv_uuid,lv_size) " +
                                  Print("$1==\"lv\" && $2==g {print \"  \" $3 \"|\" $4 \"|\" $5}") +
                                  " ;;\n"
                                  "*) " +
                                  Print("$1==\"vg\" {print \"  \" $2 \"|\" $3 \"|\" $4 \"B|\" $5 "
                                        "\"B|\" $6 \"B\"}") +
                                  " ;;\nesac\n")
        // The volume map: one line per volume of a PV's group, or one with an
        // empty volume; else the PV list with each group's UUID and PV count.
        .StandIn("/sbin/pvs",
                 "if [ \"$3\" = pv_name,vg_name,lv_name,origin ]; then\n" +
                     Print("$1==\"pv\" {p[++n]=$2; pg[n]=$3==\"-\"?\"\":$3} "
                           "$1==\"lv\" {lv[$2]=lv[$2] \" \" $3} "
                           "END {for (i=1; i<=n; i++) {k=split(lv[pg[i]], v, \" \"); "
                           "if (pg[i]==\"\" || k==0) print \"  \" p[i] \":\" pg[i] \"::\"; "
                           "else for (j=1; j<=k; j++) print \"  \" p[i] \":\" pg[i] \":\" v[j] "
                           "\":\"}}") +
                     "\nexit 0\nfi\n" +
                     Print("$1==\"vg\" {u[$2]=$3} $1==\"pv\" {p[++n]=$2; pg[n]=$3; c[$3]++} "
                           "END {for (i=1; i<=n; i++) if (pg[i]==\"-\") print \"  \" p[i] "
                           "\"|||0\"; else print \"  \" p[i] \"|\" pg[i] \"|\" u[pg[i]] \"|\" "
                           "c[pg[i]]}") +
                     "\n")
        .StandIn("/sbin/pvremove", std::string(kLast) + Rewrite("!($1==\"pv\" && $2==d)"))
        .StandIn("/sbin/vgremove", std::string(kLast) + group +
                                       Rewrite("$1==\"pv\" && $3==g {$3=\"-\"} "
                                               "!(($1==\"vg\" || $1==\"lv\") && $2==g)"))
        .StandIn("/sbin/lvremove",
                 std::string(kLast) + "g=\"${d%/*}\"; g=\"${g##*/}\"\n" +
                     Rewrite("!($1==\"lv\" && $2==g && \"/dev/\" $2 \"/\" $3==d)"))
        .StandIn("/sbin/lvs", std::string(kLast) + "g=\"${d%/*}\"; g=\"${g##*/}\"\n" +
                                  Print("$1==\"lv\" && $2==g && \"/dev/\" $2 \"/\" $3==d "
                                        "{print \"  \" $4}"))
        .StandIn("/sbin/lvm");
}

}  // namespace testsupport
