// The fake kernel's control ioctls, answered as the V4L2 core and uvcvideo do:
// NEXT_CTRL walks in id order, integers are clamped and rounded to their step, a
// menu index outside the menu is ERANGE, read-only controls refuse writes (EACCES)
// and write-only ones reads.
#include "tests/v4l2/fake_v4l2.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace v4l2test {

namespace {

// The pointer leads into the caller's vector, so writes through it change the stored control, and
// it is valid only until the vector is resized. An unknown id gives null.
FakeControl* find(std::vector<FakeControl>& controls, std::uint32_t id) {
    for (FakeControl& c : controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Works out the inactive flag at each query from the master's current value, so writing the master
// is enough to switch its dependants. With activeWhenValue 1 and a master at 3, the flag is set.
// An activeWhenId of 0 means no dependence.
std::uint32_t flagsOf(std::vector<FakeControl>& controls, const FakeControl& c) {
    std::uint32_t flags = c.flags;
    if (c.activeWhenId) {
        const FakeControl* master = find(controls, c.activeWhenId);
        if (master && master->value != c.activeWhenValue)
            flags |= V4L2_CTRL_FLAG_INACTIVE;
    }
    return flags;
}

int query(std::vector<FakeControl>& controls, v4l2_query_ext_ctrl* q) {
    const bool next = q->id & V4L2_CTRL_FLAG_NEXT_CTRL;
    const std::uint32_t id = q->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
    const FakeControl* found = nullptr;
    // The walk looks for the smallest id above the given one, so the vector need not be sorted.
    // With ids 30, 10, 20 and a start at 10, it takes 30, then replaces it with 20. After the
    // highest id nothing is found, and the -EINVAL ends the caller's walk.
    for (const FakeControl& c : controls)
        if (next ? c.id > id && (!found || c.id < found->id) : c.id == id)
            found = &c;
    if (!found)
        return -EINVAL;
    *q = {};
    q->id = found->id;
    q->type = found->type;
    // The structure was zeroed just before, and at most size minus one bytes are copied, so the
    // name always ends in a null.
    std::memcpy(q->name, found->name.data(), std::min(found->name.size(), sizeof q->name - 1));
    q->minimum = found->minimum;
    q->maximum = found->maximum;
    q->step = found->step;
    q->default_value = found->defaultValue;
    q->flags = flagsOf(controls, *found);
    q->elems = q->nr_of_dims = 0;
    q->elem_size = 4;
    return 0;
}

int queryMenu(std::vector<FakeControl>& controls, v4l2_querymenu* m) {
    const FakeControl* c = find(controls, m->id);
    if (!c || (c->type != V4L2_CTRL_TYPE_MENU && c->type != V4L2_CTRL_TYPE_INTEGER_MENU))
        return -EINVAL;
    // Menu entries are counted from the control's minimum: with minimum 1, index 1 is menu[0]. The
    // signed 64-bit type lets index 0 become -1 and be refused instead of wrapping round.
    const std::int64_t at = std::int64_t(m->index) - c->minimum;
    // An empty string marks a gap in the menu. The range tests must come first, as they guard the
    // subscript.
    if (at < 0 || at >= std::int64_t(c->menu.size()) || c->menu[std::size_t(at)].empty())
        return -EINVAL;
    const std::string& name = c->menu[std::size_t(at)];
    if (c->type == V4L2_CTRL_TYPE_INTEGER_MENU) {
        // Entries of an integer menu are kept as decimal text; std::stoll throws on anything that
        // is not a number.
        m->value = std::stoll(name);
    } else {
        std::memset(m->name, 0, sizeof m->name);
        std::memcpy(m->name, name.data(), std::min(name.size(), sizeof m->name - 1));
    }
    return 0;
}

// Every refusal returns before the value is stored, so a failed write keeps the old one. On
// success the adjusted value is also written back into the request for the caller to see.
int setOne(std::vector<FakeControl>& controls, v4l2_ext_control* e) {
    FakeControl* c = find(controls, e->id);
    if (!c)
        return -EINVAL;
    if (c->flags & V4L2_CTRL_FLAG_READ_ONLY)
        return -EACCES;
    if (c->setError)
        return c->setError;
    std::int64_t v = e->value;
    switch (c->type) {
    case V4L2_CTRL_TYPE_BOOLEAN:
        v = v != 0;
        break;
    case V4L2_CTRL_TYPE_MENU:
    case V4L2_CTRL_TYPE_INTEGER_MENU: {
        const std::int64_t at = v - c->minimum;
        if (at < 0 || at >= std::int64_t(c->menu.size()) || c->menu[std::size_t(at)].empty())
            return -ERANGE;
        break;
    }
    default: {
        v = std::clamp(v, c->minimum, c->maximum);
        // A step of 0 counts as 1, which keeps the division below defined.
        const auto step = std::int64_t(std::max<std::uint64_t>(c->step, 1));
        // Rounds to the nearest step counted from the minimum. For 0 to 10 with step 4, 7 becomes
        // (7 + 2) / 4 * 4 = 8.
        v = c->minimum + (v - c->minimum + step / 2) / step * step;
        // Rounding can pass the upper end: in the same range 10 becomes 12 and is brought back to
        // 10.
        v = std::min(v, c->maximum);
    }
    }
    c->value = v;
    e->value = std::int32_t(v);
    return 0;
}

} // namespace

int answerControl(std::vector<FakeControl>& controls, unsigned long request, void* arg) {
    switch (request) {
    case VIDIOC_QUERY_EXT_CTRL:
        return query(controls, static_cast<v4l2_query_ext_ctrl*>(arg));
    case VIDIOC_QUERYMENU:
        return queryMenu(controls, static_cast<v4l2_querymenu*>(arg));
    case VIDIOC_G_EXT_CTRLS: {
        auto* cs = static_cast<v4l2_ext_controls*>(arg);
        for (std::uint32_t i = 0; i < cs->count; ++i) {
            const FakeControl* c = find(controls, cs->controls[i].id);
            if (!c)
                return -EINVAL;
            if (c->flags & V4L2_CTRL_FLAG_WRITE_ONLY)
                return -EACCES;
            cs->controls[i].value = std::int32_t(c->value);
        }
        return 0;
    }
    case VIDIOC_S_EXT_CTRLS: {
        auto* cs = static_cast<v4l2_ext_controls*>(arg);
        // Entries are applied one by one and not undone. If the second of three fails, error_idx
        // is 1, the first keeps its new value and the third is untouched.
        for (std::uint32_t i = 0; i < cs->count; ++i)
            if (int r = setOne(controls, &cs->controls[i]); r != 0) {
                cs->error_idx = i;
                return r;
            }
        return 0;
    }
    default:
        return -ENOTTY;
    }
}

} // namespace v4l2test
