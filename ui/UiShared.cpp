/*
 * Gives the shared settings their name; the broadcaster is default-constructed.
 */
#include "ui/UiShared.h"

UiShared::UiShared()
    : settings ("Veltrane")
{
}
