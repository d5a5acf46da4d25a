// The BIOS upgrade: firmware files for the EFI board, or the vendor's flash
// tool with the kernel module that suits the running kernel.
#pragma once

#include "updater/updater.h"

// 1 flashed (or the EFI update prepared), 0 nothing to do, -1 failure.
int UPDTBiosUpgrade(int blNetInstall);
int UPDTIsEfiBiosBoard(void);
int UPDTBiosEfiSchedule(void);

// The device nodes are made readable and writable by root alone: whoever
// reaches them reaches the machine's memory and I/O ports.
#define UPDT_BIOS_NODE_MODE 0600
