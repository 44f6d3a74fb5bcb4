// TRM440: the program in release profile 1.15.

#include "app/startup.h"
#include "platform/profile.h"

int main(int argc, char **argv)
{
    setProfile(Profile::V1_15);
    return programMain(argc, argv);
}
