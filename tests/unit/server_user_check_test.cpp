/*
 * Checks serverRefusal, which decides from two user SIDs (the server's and the peer's own) whether
 * the server is accepted. Test SIDs are built as raw bytes, and each case varies one thing from
 * the peer's own SID. An empty refusal text means the server is accepted.
 */
#include "server_user_check.h"

#include <gtest/gtest.h>

namespace
{
// S-1-5-21-1-2-3-1000 and its neighbours, as a SID's bytes: revision, count of sub-authorities,
// the authority (6 bytes), then each sub-authority, little-endian.
UserSid sid(std::vector<unsigned> subAuthorities)
{
    // The sub-authority count is cast to one byte, so the helper only builds SIDs with at most 255
    // sub-authorities.
    UserSid bytes{1, static_cast<unsigned char>(subAuthorities.size()), 0, 0, 0, 0, 0, 5};
    for (unsigned sub : subAuthorities)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<unsigned char>(sub >> shift));
    return bytes;
}

const UserSid me = sid({21, 1, 2, 3, 1000});

struct ServerCase
{
    const char* label;
    UserSid server, own;
    // Whether serverRefusal is expected to return a non-empty reason.
    bool refused;
};

TEST(ServerUserCheck, OnlyAServerOfThePeersOwnUserIsTrusted)
{
    // The cases include an empty SID on either side, and the peer's own SID missing its last byte.
    const ServerCase cases[] = {
        {"same user", me, me, false},
        {"another user of the same machine", sid({21, 1, 2, 3, 1001}), me, true},
        {"a user of another domain with the same number", sid({21, 9, 2, 3, 1000}), me, true},
        {"the system account", sid({18}), me, true},
        {"a server whose user cannot be read", {}, me, true},
        {"a peer that cannot read its own user", me, {}, true},
        {"the same bytes cut short", UserSid(me.begin(), me.end() - 1), me, true},
    };
    for (const ServerCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string reason = serverRefusal(c.server, c.own);
        EXPECT_EQ(!reason.empty(), c.refused) << reason;
        // Any reason must fit on one line.
        EXPECT_EQ(reason.find('\n'), std::string::npos);
    }
}
} // namespace
