#pragma once

#include <optional>
#include <string>

// The site configuration file: values that belong to a site, not to the source
// (access codes, password and unlock constants, the MAC prefix, serial port
// overrides). One INI file, read by the programs and by the simulator.
//
// Where it is looked for, first match wins:
//   1. the file named by the environment variable TRM440_CONFIG (only that file,
//      even when it does not exist);
//   2. trm440.ini beside the executable;
//   3. ../etc/trm440/trm440.ini relative to the executable (installed under a prefix,
//      PREFIX/etc/trm440);
//   4. ../../etc/trm440/trm440.ini relative to it (installed in /usr: /etc/trm440, where
//      the package keeps it as a conffile);
//   5. ../share/trm440/trm440.ini relative to it (where earlier packages kept it).
// The build puts a copy of config/trm440.ini beside the programs it builds.
//
// A file that is no regular file or larger than 1 MiB counts as missing.
// A value that is missing, or not a number where a number is asked for, is absent:
// the feature it guards stays off. Nothing falls back to a value built into the program.
// Keys are "group/name", for example "access/AdminCode".

// The file in use, or an empty text when none was found.
std::string SiteConfigPath();

// The value's text, or nothing when the file or the key is missing.
std::optional<std::string> SiteConfigText(const std::string &key);

// The value as a whole number (decimal, or hexadecimal with a 0x prefix), or
// nothing when it is missing or not such a number.
std::optional<unsigned long> SiteConfigNumber(const std::string &key);
