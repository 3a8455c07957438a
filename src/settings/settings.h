#pragma once

// Addresses, hosts and texts of the program, fixed when it is configured (see cmake/Settings.cmake),
// and the moment it was built (cmake/BuildTime.cmake).
// The program keeps no configuration of its own; these are its only tunable values.
namespace settings {

extern const char kProductWebHost[];    // help and download pages
extern const char kProductWebDomain[];  // shown on the idle screen
extern const char kFirmWebDomain[];     // title of the information page
extern const char kFirmWebHost[];       // catalogue and cover images; may carry a port
extern const char kStreamingHost[];     // host of the streaming address
extern const char kStreamSuffix[];      // between a film's id and ".mov" in the streaming address
extern const char kSupportMail[];       // bug reports
extern const char kVersionText[];       // the application's short version
extern const long long kBuildTime;      // seconds since 1970-01-01 UTC, when the program was built

}  // namespace settings
