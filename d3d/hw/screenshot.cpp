// The hardware programs take no screenshots: the screenshot key does nothing.
#include "main/app/screenshot.h"

void save_screenshot() {}
