#include "app/device_info.h"

int ReadInfo(void) { return 0; }
