/*
 * Decides whether a peer may talk to the pipe's server by comparing SIDs, reporting an unreadable
 * own SID before the server's.
 */
#include "server_user_check.h"

std::string serverRefusal(const UserSid& serverUser, const UserSid& ownUser)
{
    if (ownUser.empty())
        return "cannot tell which user this program runs as";
    if (serverUser.empty())
        return "cannot tell which user the program serving the pipe runs as";
    if (serverUser != ownUser)
        return "the program serving the pipe runs as another user";
    return {};
}
