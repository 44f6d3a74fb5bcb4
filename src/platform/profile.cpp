#include "platform/profile.h"

namespace {
Profile activeProfile = Profile::V1_22;
}

Profile currentProfile() { return activeProfile; }
void setProfile(Profile profile) { activeProfile = profile; }
