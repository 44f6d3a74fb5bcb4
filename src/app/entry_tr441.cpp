// TR441: the program in release profile 1.22.

#include "app/startup.h"
#include "platform/profile.h"

int main(int argc, char **argv)
{
    setProfile(Profile::V1_22);
    return programMain(argc, argv);
}
