#include "platform/profile.h"

namespace {
Profile activeProfile = Profile::V1_22;
}

Profile currentProfile() { return activeProfile; }
void setProfile(Profile profile) { activeProfile = profile; }

std::string programVersionText()
{
    return isProfile115() ? "PC-Program TRM440 V1.15" : "PC-Program TR441 V1.22";
}
