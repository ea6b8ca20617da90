#pragma once
// Badge<T>: a passkey only T can make. A member that only T may call takes a Badge<T> as its
// first argument, so it can stand public without being open to every caller, and without
// making T a friend that sees everything:
//
//   void setFireDate(Badge<RunLoop>, double date);   // in Timer
//   timer->setFireDate({}, next);                    // in RunLoop, the only class that can

namespace zindle {

template <class T> class Badge {
    friend T;
    // Not defaulted: a defaulted constructor could let `Badge<T>{}` through as an aggregate.
    Badge() {}
};

} // namespace zindle
