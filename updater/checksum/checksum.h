// Verification of a directory against the checksum file that lies in it.
#pragma once

#define DRAV_CHECKSUM_FILE "checksum.drav"
#define DRAV_CHECKSUM_WORK_FILE "/tmp/cksum.tmp"
#define DRAV_CHECKSUM_TOOL "/usr/bin/cksum"

// Result codes (returned, not recorded in the error state).
#define DRAV_CKSUM_E_NODIR 0x3100     // no directory given
#define DRAV_CKSUM_E_OPEN 0x0900      // checksum file, sampled file or work file
#define DRAV_CKSUM_E_STAT 0x2700      // a listed file cannot be examined
#define DRAV_CKSUM_E_TOOL 0x8100      // the checksum command failed
#define DRAV_CKSUM_E_OFFSET 0x3200    // a sample offset below 0
#define DRAV_CKSUM_E_SEEK 0x2600      // the seek to the sample failed
#define DRAV_CKSUM_E_READ 0x0A00      // the sample was not read whole
#define DRAV_CKSUM_E_MISMATCH 0x3800  // a mismatch or a malformed line

int DRAVChecksumVerify(const char *szDir);
int DRAVChecksumVerifyEx(const char *szDir, int blSummaryRequired);
// *pOffset: in, the sample field's value; out, the offset sampled.
int DRAVChecksumSampleGet(const char *szFile, int *pOffset, int *pSum, int *pSize);
// Compares the first line of the work file with the crc and size texts.
int DRAVChecksumCksumCompare(const char *szCrc, const char *szSize);
