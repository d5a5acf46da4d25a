// Simulated md arrays: the array node, the answers of the md requests (files
// under "/.machine-fixture/md/mdN", read by the library's md request table)
// and the array's sysfs directory under a tmpfs over "/sys/block".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct MdMember {
    std::string name;   // "sda5": directory "dev-sda5"
    std::string state;  // the "state" file, e.g. "in_sync"
    std::string slot;   // the "slot" file, e.g. "0" or "none"
};

struct MdArray {
    int number = 0;
    int kernelLevel = 5;  // md level: 0, 1, 5, 6, 10, -1
    int sbMajor = 1, sbMinor = 2;
    int sizeKiB = 1024;  // the request's member size
    int raidDisks = 0, activeDisks = 0, spareDisks = 0;
    uint64_t bytes = 3 * 1024 * 1024;  // BLKGETSIZE64
    uint64_t sync[3] = {0, 0, 0};      // sync-status request
    int arrayStatus = -1;              // array-status request; -1: no answer file
    std::string componentSize;         // sysfs component_size; empty: none
    std::string arrayState = "clean";  // sysfs array_state
    bool running = true;               // false: GET_ARRAY_INFO fails with ENODEV
    std::vector<MdMember> members;
};

// Covers "/sys/block" with a tmpfs once per process.
void CoverSysBlock();
// Writes everything of one array (covering "/sys/block" first).
void WriteMdArray(const MdArray &array);
// The same into a "/sys/block" that is covered already (the way of the mdadm
// stand-in, a process of its own).
void WriteMdArrayFiles(const MdArray &array);
// A stopped array: its request answers and sysfs directory removed (the node
// stays, as the kernel's does).
void RemoveMdArray(int number);
// Makes one md request of the array fail with the errno ("array_info",
// "size", "sync_status", "array_status").
void FailMdRequest(int number, const std::string &request, int err);

}  // namespace testsupport
