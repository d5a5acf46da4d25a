#include "service/win/win_internal.h"
#include "service/win/win_neighbours.h"

int DravWinNetwork(int blStart) {
    // Samba is the service of mask 4: done only when exactly it was acted on.
    return drav::win::SambaService(blStart == 1) == 4 ? 1 : -1;
}
