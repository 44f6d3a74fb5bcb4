/*
 * Answers with the calling thread's innermost UseProfile, else with the shared profile; each
 * override restores its predecessor, so they must end in reverse order.
 */
#include "platform/profile.h"

namespace {
Profile activeProfile = Profile::V1_22;
thread_local const Profile *threadProfile = nullptr;
}

Profile currentProfile() { return threadProfile ? *threadProfile : activeProfile; }
void setProfile(Profile profile) { activeProfile = profile; }

UseProfile::UseProfile(Profile profile) : previous_(threadProfile), profile_(profile) { threadProfile = &profile_; }
UseProfile::~UseProfile() { threadProfile = previous_; }
