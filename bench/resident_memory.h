#pragma once

// The process's resident memory now (VmRSS), in MB; 0 where it cannot be read.
double residentMegabytes();
