#pragma once

#include <string>
#include <vector>

// A Windows security identifier (SID) as its bytes; empty when it could not be read.
using UserSid = std::vector<unsigned char>;

// Whether a peer may send to the server of the pipe it opened: only to one that runs as the
// peer's own user, since any program can serve a pipe name first. Empty when it may; otherwise
// why not, in one line.
std::string serverRefusal(const UserSid& serverUser, const UserSid& ownUser);
