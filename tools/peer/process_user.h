#pragma once

#include "server_user_check.h"

// The user this process runs as.
UserSid userOfThisProcess();

// The user the process serving an open pipe runs as (pipe: a client's HANDLE).
UserSid userServingPipe(void* pipe);
