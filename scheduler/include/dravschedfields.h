/*
 * The one list of the task record's accessors. Each entry names the accessor
 * (after "DRAVSchedTaskSet" / "DRAVSchedTaskGet"), the field and its type; the
 * setter and getter headers and the accessors' module are generated from it.
 */
#ifndef DRAVSCHEDFIELDS_H
#define DRAVSCHEDFIELDS_H

/* Numbers stored and read unchanged: X(Name, field, type). */
#define DRAV_SCHED_NUMBER_FIELDS(X)          \
    X(Backend, backend, long)                \
    X(Id, id, long)                          \
    X(Owner, owner, unsigned long)           \
    X(StartYear, startYear, unsigned long)   \
    X(StartMonth, startMonth, unsigned long) \
    X(StartDay, startDay, unsigned long)     \
    X(RunHour, runHour, unsigned long)       \
    X(RunMin, runMin, unsigned long)         \
    X(RepeatHour, repeatHour, unsigned long) \
    X(LastWorkHour, lastWorkHour, unsigned long)

/* Flags: stored and read as 1 only for 1, else 0: X(Name, field). */
#define DRAV_SCHED_FLAG_FIELDS(X)              \
    X(CanEditFromUI, bCanEditFromUI)           \
    X(CanDeleteFromUI, bCanDeleteFromUI)       \
    X(CanRunFromUI, bCanRunFromUI)             \
    X(CanRunTaskSameTime, bCanRunTaskSameTime) \
    X(CanRunAppSameTime, bCanRunAppSameTime)   \
    X(SimpleEditForm, bSimpleEditForm)         \
    X(CanEditOwner, bCanEditOwner)             \
    X(CanEditName, bCanEditName)               \
    X(Listable, bListable)

/* Types: DRAVSchedTaskSetType<Name> and DRAVSchedTaskIs<Name>: X(Name, value). */
#define DRAV_SCHED_TYPE_FIELDS(X) \
    X(Once, 0)                    \
    X(Daily, 1)                   \
    X(Weekly, 2)                  \
    X(Monthly, 3)                 \
    X(Yearly, 4)

/* Texts with a setter and a getter, cut to the field: X(Name, field). */
#define DRAV_SCHED_TEXT_FIELDS(X) \
    X(Name, szName)               \
    X(EditDialog, szEditDialog)   \
    X(EditForm, szEditForm)       \
    X(App, szApp)                 \
    X(AppName, szAppName)         \
    X(AppArgs, szAppArgs)         \
    X(Action, szAction)           \
    X(Week, szWeek)               \
    X(Cmd, szCmd)

/* Texts with a getter only. */
#define DRAV_SCHED_READONLY_TEXT_FIELDS(X) X(NextTriggerTime, szNextTriggerTime)

#endif /* DRAVSCHEDFIELDS_H */
