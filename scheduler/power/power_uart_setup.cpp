/*
 * Sets a serial port to 9600 baud, eight data bits, no parity, one stop bit and no hardware flow
 * control.
 */
#include <termios.h>

#include <cstring>

#include "scheduler/power/power_internal.h"

int DRAVUartSetup(int fd) {
    if (fd < 0) return -1;
    struct termios tio;
    if (tcgetattr(fd, &tio) != 0) memset(&tio, 0, sizeof(tio));
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | CREAD | CLOCAL | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    // Turns off echo, line buffering and signal characters.
    tio.c_lflag = 0;
    tcsetattr(fd, TCSANOW, &tio);
    return 0;
}
