// Must compile: program code sees the platform layer (the probe's own check).
#include "platform/Forms.h"

int PlatformProbe()
{
    return sizeof(TForm) > 0;
}
