// File access, install modes and the scratch directory.
#pragma once

void clear_scratch();
