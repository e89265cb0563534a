#pragma once
// Silver and gold reach the header from the replies of several pages, whose
// requests may overlap: a reply taken late (the market polls only while drawn)
// can be older than one applied before it. Each request that may carry the
// amounts takes a ticket when it is sent; its reply's amounts are applied only
// while no reply to a later ticket has been, so the newest request wins.

#include <cstdint>

class MoneyOrder {
public:
    // For a request about to be sent.
    uint64_t ticket() { return ++issued_; }
    // Whether the reply to the request of this ticket may set the amounts; when
    // it may, it counts as applied. Ticket 0 (no request sent yet) is admitted
    // only until a ticketed reply has been applied.
    bool admit(uint64_t ticket) {
        if (ticket < applied_) return false;
        applied_ = ticket;
        return true;
    }

private:
    uint64_t issued_ = 0;
    uint64_t applied_ = 0;
};
