// Whose a file is: the names of users for messages, and who besides its owner
// may change a file that the program is about to follow.
#pragma once

#include <string>

namespace tack {

// A user's name as a message shows it: the account's name, or its number when
// no account has it.
std::string UserName(unsigned uid);
// True when the user has an account name (runuser and its kind can take it).
bool HasUserName(unsigned uid);

// Who can change an open file: its owner, and whether its group or others
// may write it.
struct FileOwnership {
    bool known = false;  // false when the descriptor could not be looked at
    unsigned owner = 0;
    unsigned group = 0;
    bool othersMayWrite = false;
};
FileOwnership OwnershipOf(int fd);

// The user the program runs as (its effective user).
unsigned CurrentUser();

}  // namespace tack
