#include "disk/eunit/eunit_internal.h"

namespace drav::eunit {

namespace {

using enum ChipFamily;
using enum FanErrForm;

// Each model's name comes before the longer names that begin with it, so that
// a model's own row is the first that its name fits.
constexpr Model kModels[] = {
    // short     full name            family disks fans multi  button fan err  swapped
    {"EQ7", "Dravonix-EQ7", k3xxx, 5, 1, false, false, kOneFlag, false},
    {"EQ740", "Dravonix-EQ740", k3xxx, 5, 1, false, false, kOneFlag, false},
    {"EQ743", "Dravonix-EQ743", k3xxx, 5, 2, false, true, kPerFan, false},
    {"EQ343", "Dravonix-EQ343", k3xxx, 2, 1, false, true, kOneFlag, false},
    {"EV6", "Dravonix-EV6", k3xxx, 4, 1, false, false, kOneFlag, false},
    {"EV640", "Dravonix-EV640", k3xxx, 4, 1, false, false, kOneFlag, false},
    {"EQ9544", "Dravonix-EQ9544", k3xxx, 3, 4, true, false, kPerFan, false},
    {"EV9544", "Dravonix-EV9544", k3xxx, 3, 4, true, false, kPerFan, true},
    {"EV9544rp", "Dravonix-EV9544rp", k3xxx, 3, 4, true, false, kPerFan, true},
    {"EV643", "Dravonix-EV643", k9705, 4, 3, false, true, kPerFan, false},
    {"EV9547", "Dravonix-EV9547", k9705, 3, 4, true, true, kPerFan, false},
    {"EV9547rp", "Dravonix-EV9547rp", k9705, 3, 4, true, true, kPerFan, false},
};

// A chip of a model this build does not know: one chip, the family's forms.
constexpr Model kUnknown3xxx = {kUnknown, kUnknown, k3xxx, -1, -1, false, false, kOneFlag, false};
constexpr Model kUnknown9705 = {kUnknown, kUnknown, k9705, -1, -1, false, true, kPerFan, false};

int ModelCountGet(EBOX_HANDLE *pHandle, int Model::*count) {
    if (pHandle == nullptr) return -1;
    if (ChipErrorState(pHandle) != 0) return -1;
    if (pHandle->ops.UniqueGet == nullptr) return -1;
    const char *name = pHandle->ops.UniqueGet(pHandle);
    if (name == nullptr) return -1;
    const Model *m = ModelFind(name, ModelKey::kFullPrefix);
    return m != nullptr ? m->*count : -1;
}

}  // namespace

std::span<const Model> Models() {
    return kModels;
}

const Model &ChipModel(ChipFamily family, const char *szShort) {
    const Model *m = ModelFind(szShort, ModelKey::kShort,
                               [family](const Model &r) { return r.family == family; });
    if (m != nullptr) return *m;
    return family == k3xxx ? kUnknown3xxx : kUnknown9705;
}

const char *FullModelName(EBOX_HANDLE *pHandle, ChipFamily family, int errCode) {
    char unique[32];
    if (pHandle == nullptr || !InfoKeyGet(pHandle->infoPath, "Unique", unique, sizeof(unique))) {
        if (errCode != 0) QLIBC_ERR(errCode);
        return kUnknown;
    }
    // The rows live as long as the library: callers keep the pointer.
    return ChipModel(family, unique).fullName;
}

int EBoxModelDiskCountGet(EBOX_HANDLE *pHandle) {
    return ModelCountGet(pHandle, &Model::disks);
}

int EBoxModelFanCountGet(EBOX_HANDLE *pHandle) {
    return ModelCountGet(pHandle, &Model::fans);
}

}  // namespace drav::eunit
