// Triangulation of a flat ring: a sweep cuts it into monotone pieces; ears are the fallback.
#include "standins/geometry/triangulate.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <set>
#include <utility>

namespace tessam::geometry::triangulate {

namespace {

using Index = std::uint32_t;

double orient(const Point& a, const Point& b, const Point& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool same(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

// The ring without repeated neighbours or zero-width spikes, each point with the index of its input point.
struct Ring {
    std::vector<Point> p;
    std::vector<Index> id;

    int size() const { return static_cast<int>(p.size()); }
    int next(int i) const { return i + 1 == size() ? 0 : i + 1; }
    int prev(int i) const { return i == 0 ? size() - 1 : i - 1; }
};

// b turns back on itself: a and c lie on one ray from b.
bool spike(const Point& a, const Point& b, const Point& c) {
    return orient(a, b, c) == 0 && (a.x - b.x) * (c.x - b.x) + (a.y - b.y) * (c.y - b.y) > 0;
}

Ring clean(const std::vector<Point>& input) {
    std::vector<Point> p;
    std::vector<Index> id;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const Point& q = input[i];
        for (;;) {
            if (!p.empty() && same(p.back(), q)) break;
            if (p.size() >= 2 && spike(p[p.size() - 2], p.back(), q)) {
                p.pop_back();
                id.pop_back();
                continue;
            }
            p.push_back(q);
            id.push_back(static_cast<Index>(i));
            break;
        }
    }
    // Where the ring closes: the same, from both of its ends.
    std::size_t first = 0;
    for (;;) {
        const std::size_t n = p.size() - first;
        if (n < 3) break;
        const Point &front = p[first], &second = p[first + 1], &back = p.back(), &before = p[p.size() - 2];
        if (same(back, front) || spike(before, back, front)) {
            p.pop_back();
            id.pop_back();
        } else if (spike(back, front, second)) {
            ++first;
        } else {
            break;
        }
    }
    Ring r;
    r.p.assign(p.begin() + static_cast<std::ptrdiff_t>(first), p.end());
    r.id.assign(id.begin() + static_cast<std::ptrdiff_t>(first), id.end());
    return r;
}

// Thrown where the sweep finds that the ring is not simple.
struct NotSimple {};

// Collects the triangles, each turned counter-clockwise, and their doubled area.
struct Output {
    const Ring& r;
    std::vector<Index>& indices;
    double area = 0;

    void triangle(int a, int b, int c) {
        const double o = orient(r.p[a], r.p[b], r.p[c]);
        if (o == 0) return;  // a flat triangle covers nothing
        if (o < 0) std::swap(b, c);
        indices.insert(indices.end(), {r.id[a], r.id[b], r.id[c]});
        area += std::abs(o);
    }
};

// --- The top-down sweep that adds diagonals, cutting the ring into y-monotone pieces.

class Sweep {
public:
    explicit Sweep(const Ring& r) : r_(r), kind_(r.size()), helper_(r.size(), -1), where_(r.size()),
                                    in_status_(r.size(), 0), status_(EdgeLess{this}) {}

    std::vector<std::pair<int, int>> diagonals() {
        const int n = r_.size();
        std::vector<int> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int a, int b) { return above(a, b); });
        for (int v = 0; v < n; ++v) kind_[v] = classify(v);
        for (int v : order) {
            at_ = r_.p[v];
            const int before = r_.prev(v);  // edges are numbered by their first point
            switch (kind_[v]) {
                case start: insert(v, v); break;
                case end:
                    connect_to_merge_helper(v, before);
                    erase(before);
                    break;
                case split: {
                    const int left = left_of(v);
                    add(v, helper_[left]);
                    helper_[left] = v;
                    insert(v, v);
                    break;
                }
                case merge: {
                    connect_to_merge_helper(v, before);
                    erase(before);
                    const int left = left_of(v);
                    connect_to_merge_helper(v, left);
                    helper_[left] = v;
                    break;
                }
                case regular:
                    if (above(before, v)) {  // the boundary runs down through v: the inside lies to its right
                        connect_to_merge_helper(v, before);
                        erase(before);
                        insert(v, v);
                    } else {
                        const int left = left_of(v);
                        connect_to_merge_helper(v, left);
                        helper_[left] = v;
                    }
                    break;
            }
        }
        if (!status_.empty()) throw NotSimple{};
        return std::move(diagonals_);
    }

    // The order of the sweep: higher first, then further left, then earlier in the ring.
    bool above(int a, int b) const {
        const Point &p = r_.p[a], &q = r_.p[b];
        if (p.y != q.y) return p.y > q.y;
        if (p.x != q.x) return p.x < q.x;
        return a < b;
    }

private:
    enum Kind { start, end, split, merge, regular };

    Kind classify(int v) const {
        const int a = r_.prev(v), c = r_.next(v);
        const bool a_below = above(v, a), c_below = above(v, c);
        if (a_below != c_below) return regular;
        const bool convex = orient(r_.p[a], r_.p[v], r_.p[c]) >= 0;
        if (a_below) return convex ? start : split;
        return convex ? end : merge;
    }

    // Where edge e (from point e to the next) crosses the sweep line through at_.
    double x_at(int e) const {
        const Point &a = r_.p[e], &b = r_.p[r_.next(e)];
        if (a.y == b.y) return std::clamp(at_.x, std::min(a.x, b.x), std::max(a.x, b.x));
        if (at_.y == a.y) return a.x;
        if (at_.y == b.y) return b.x;
        return a.x + (at_.y - a.y) / (b.y - a.y) * (b.x - a.x);
    }

    // The edges that have the inside to their right, left to right along the sweep line.
    struct EdgeLess {
        const Sweep* sweep;
        using is_transparent = void;
        bool operator()(int e, int f) const {
            if (e == f) return false;
            const double xe = sweep->x_at(e), xf = sweep->x_at(f);
            if (xe != xf) return xe < xf;
            // Through one point: the one that runs on further to the left first.
            const Point de = sweep->downward(e), df = sweep->downward(f);
            const double turn = de.x * df.y - de.y * df.x;
            if (turn != 0) return turn > 0;
            return e < f;
        }
        bool operator()(int e, double x) const { return sweep->x_at(e) < x; }
        bool operator()(double x, int e) const { return x < sweep->x_at(e); }
    };

    Point downward(int e) const {
        int a = e, b = r_.next(e);
        if (above(b, a)) std::swap(a, b);
        return {r_.p[b].x - r_.p[a].x, r_.p[b].y - r_.p[a].y};
    }

    void insert(int e, int helper) {
        auto [it, added] = status_.insert(e);
        if (!added) throw NotSimple{};
        where_[e] = it;
        in_status_[e] = 1;
        helper_[e] = helper;
    }

    void erase(int e) {
        if (!in_status_[e]) throw NotSimple{};
        status_.erase(where_[e]);
        in_status_[e] = 0;
    }

    // The edge directly left of point v on the sweep line.
    int left_of(int v) const {
        auto it = status_.lower_bound(r_.p[v].x);
        if (it == status_.begin()) throw NotSimple{};
        return *--it;
    }

    void connect_to_merge_helper(int v, int e) {
        const int h = helper_[e];
        if (h >= 0 && kind_[h] == merge) add(v, h);
    }

    void add(int a, int b) {
        if (a == b || b < 0) throw NotSimple{};
        diagonals_.emplace_back(a, b);
    }

    const Ring& r_;
    std::vector<Kind> kind_;
    std::vector<int> helper_;
    std::vector<std::set<int, EdgeLess>::iterator> where_;
    std::vector<char> in_status_;
    std::set<int, EdgeLess> status_;
    Point at_{0, 0};
    std::vector<std::pair<int, int>> diagonals_;
};

// --- The pieces that the diagonals cut out, each triangulated in linear time.

// Counter-clockwise order of directions, starting at the positive x axis.
bool turns_before(const Point& d, const Point& e) {
    const bool d_low = d.y < 0 || (d.y == 0 && d.x < 0), e_low = e.y < 0 || (e.y == 0 && e.x < 0);
    if (d_low != e_low) return e_low;
    return d.x * e.y - d.y * e.x > 0;
}

class Pieces {
public:
    Pieces(const Ring& r, const Sweep& sweep, const std::vector<std::pair<int, int>>& diagonals, Output& out)
        : r_(r), sweep_(sweep), out_(out) {
        const int n = r.size();
        // Every point's neighbours along the ring and across diagonals, counter-clockwise around it.
        first_.assign(n + 1, 0);
        for (int v = 0; v < n; ++v) first_[v + 1] = 2;
        for (auto [a, b] : diagonals) ++first_[a + 1], ++first_[b + 1];
        for (int v = 0; v < n; ++v) first_[v + 1] += first_[v];
        to_.resize(first_[n]);
        std::vector<int> fill(first_.begin(), first_.end() - 1);
        for (int v = 0; v < n; ++v) to_[fill[v]++] = r.next(v), to_[fill[v]++] = r.prev(v);
        for (auto [a, b] : diagonals) to_[fill[a]++] = b, to_[fill[b]++] = a;
        from_.resize(to_.size());
        for (int v = 0; v < n; ++v) {
            std::fill(from_.begin() + first_[v], from_.begin() + first_[v + 1], v);
            // By insertion: a point has few neighbours, and the loop stays in the list even where rounding
            // makes nearly equal directions compare inconsistently.
            auto before = [&](int a, int b) {
                const Point da{r.p[a].x - r.p[v].x, r.p[a].y - r.p[v].y}, db{r.p[b].x - r.p[v].x, r.p[b].y - r.p[v].y};
                if (turns_before(da, db)) return true;
                if (turns_before(db, da)) return false;
                return a < b;
            };
            for (int i = first_[v] + 1; i < first_[v + 1]; ++i)
                for (int j = i; j > first_[v] && before(to_[j], to_[j - 1]); --j) std::swap(to_[j], to_[j - 1]);
        }
        // The way back along each half-edge.
        std::vector<std::pair<std::uint64_t, int>> keys(to_.size());
        for (std::size_t s = 0; s < to_.size(); ++s) keys[s] = {key(from_[s], to_[s]), static_cast<int>(s)};
        std::sort(keys.begin(), keys.end());
        twin_.resize(to_.size());
        for (std::size_t s = 0; s < to_.size(); ++s) {
            const std::uint64_t back = key(to_[s], from_[s]);
            auto found = std::lower_bound(keys.begin(), keys.end(), std::make_pair(back, -1));
            if (found == keys.end() || found->first != back) throw NotSimple{};
            twin_[s] = found->second;
        }
    }

    void triangulate() {
        std::vector<char> done(to_.size(), 0);
        // The half-edges that run backwards along the ring have the outside on their left.
        for (std::size_t s = 0; s < to_.size(); ++s)
            if (to_[s] == r_.prev(from_[s]) && to_[s] != r_.next(from_[s])) done[s] = 1;
        std::vector<int> face;
        for (std::size_t s = 0; s < to_.size(); ++s) {
            if (done[s]) continue;
            face.clear();
            std::size_t h = s;
            do {
                if (done[h] || face.size() > to_.size()) throw NotSimple{};
                done[h] = 1;
                face.push_back(from_[h]);
                h = after(h);
            } while (h != s);
            monotone(face);
        }
    }

private:
    static std::uint64_t key(int a, int b) {
        return (static_cast<std::uint64_t>(a) << 32) | static_cast<std::uint32_t>(b);
    }

    // The half-edge after h around the piece on its left: at h's end, the next neighbour clockwise from h's
    // origin.
    std::size_t after(std::size_t h) const {
        const int back = twin_[h], v = from_[back];
        return back == first_[v] ? first_[v + 1] - 1 : back - 1;
    }

    // A y-monotone piece, counter-clockwise, by the stack of its reflex chain.
    void monotone(const std::vector<int>& f) {
        const int k = static_cast<int>(f.size());
        if (k < 3) throw NotSimple{};
        if (k == 3) {
            out_.triangle(f[0], f[1], f[2]);
            return;
        }
        int top = 0, bottom = 0;
        for (int i = 1; i < k; ++i) {
            if (sweep_.above(f[i], f[top])) top = i;
            if (sweep_.above(f[bottom], f[i])) bottom = i;
        }
        auto forward = [k](int i) { return i + 1 == k ? 0 : i + 1; };
        auto backward = [k](int i) { return i == 0 ? k - 1 : i - 1; };
        for (int i = top; i != bottom; i = forward(i))
            if (!sweep_.above(f[i], f[forward(i)])) throw NotSimple{};
        for (int i = top; i != bottom; i = backward(i))
            if (!sweep_.above(f[i], f[backward(i)])) throw NotSimple{};

        // Both chains merged from the top down; forward from the top runs down the left chain.
        order_.clear();
        left_.clear();
        order_.push_back(f[top]);
        left_.push_back(1);
        for (int i = forward(top), j = backward(top); i != bottom || j != bottom;) {
            if (j == bottom || (i != bottom && sweep_.above(f[i], f[j]))) {
                order_.push_back(f[i]);
                left_.push_back(1);
                i = forward(i);
            } else {
                order_.push_back(f[j]);
                left_.push_back(0);
                j = backward(j);
            }
        }
        order_.push_back(f[bottom]);
        left_.push_back(0);

        stack_.assign({0, 1});
        for (int q = 2; q < k - 1; ++q) {
            if (left_[q] != left_[stack_.back()]) {
                // Across to the other chain: everything on the stack sees q.
                while (stack_.size() > 1) {
                    const int s = stack_.back();
                    stack_.pop_back();
                    out_.triangle(order_[q], order_[s], order_[stack_.back()]);
                }
                stack_.assign({q - 1, q});
            } else {
                int last = stack_.back();
                stack_.pop_back();
                while (!stack_.empty()) {
                    const int s = stack_.back();
                    const double o = orient(r_.p[order_[s]], r_.p[order_[last]], r_.p[order_[q]]);
                    if (left_[q] ? o <= 0 : o >= 0) break;  // the diagonal to s would leave the piece
                    out_.triangle(order_[s], order_[last], order_[q]);
                    last = s;
                    stack_.pop_back();
                }
                stack_.push_back(last);
                stack_.push_back(q);
            }
        }
        while (stack_.size() > 1) {
            const int s = stack_.back();
            stack_.pop_back();
            out_.triangle(order_[k - 1], order_[s], order_[stack_.back()]);
        }
    }

    const Ring& r_;
    const Sweep& sweep_;
    Output& out_;
    std::vector<int> first_, to_, from_, twin_;
    std::vector<int> order_, stack_;
    std::vector<char> left_;
};

// --- The fallback for rings that cross or touch themselves: ears, within a budget.

// The edge from corner `at` of the counter-clockwise triangle a, b, c to `to`
// runs into the triangle's angle there.
bool enters(const Point& at, const Point& a, const Point& b, const Point& c, const Point& to) {
    const Point* corner[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        if (!same(at, *corner[i])) continue;
        const Point &from = *corner[(i + 1) % 3], &until = *corner[(i + 2) % 3];
        if (orient(at, from, to) > 0 && orient(at, to, until) > 0) return true;
    }
    return false;
}

void ears(const Ring& r, Output& out) {
    const int n = r.size();
    std::vector<int> next(n), prev(n);
    for (int v = 0; v < n; ++v) next[v] = r.next(v), prev[v] = r.prev(v);
    std::vector<char> gone(n, 0);

    // Only a point where a simple ring does not turn left can lie inside an ear. A grid over those finds the
    // candidates near a triangle.
    std::vector<int> candidates;
    for (int v = 0; v < n; ++v)
        if (orient(r.p[prev[v]], r.p[v], r.p[next[v]]) <= 0) candidates.push_back(v);
    double low_x = r.p[0].x, high_x = low_x, low_y = r.p[0].y, high_y = low_y;
    for (const Point& q : r.p) {
        low_x = std::min(low_x, q.x), high_x = std::max(high_x, q.x);
        low_y = std::min(low_y, q.y), high_y = std::max(high_y, q.y);
    }
    const int cells = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(candidates.size()))), 1, 1024);
    const double scale_x = high_x > low_x ? cells / (high_x - low_x) : 0;
    const double scale_y = high_y > low_y ? cells / (high_y - low_y) : 0;
    auto column = [&](double x) { return std::clamp(static_cast<int>((x - low_x) * scale_x), 0, cells - 1); };
    auto row = [&](double y) { return std::clamp(static_cast<int>((y - low_y) * scale_y), 0, cells - 1); };
    std::vector<int> start(static_cast<std::size_t>(cells) * cells + 1, 0), members(candidates.size());
    for (int v : candidates) ++start[static_cast<std::size_t>(row(r.p[v].y)) * cells + column(r.p[v].x) + 1];
    for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    {
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (int v : candidates)
            members[fill[static_cast<std::size_t>(row(r.p[v].y)) * cells + column(r.p[v].x)]++] = v;
    }

    // Work is counted in tests; past the budget, the rest is fanned out.
    long long budget = 64LL * n + (1LL << 20);
    auto is_ear = [&](int a, int b, int c) {
        --budget;
        const Point &pa = r.p[a], &pb = r.p[b], &pc = r.p[c];
        if (orient(pa, pb, pc) <= 0) return false;
        const int x0 = column(std::min({pa.x, pb.x, pc.x})), x1 = column(std::max({pa.x, pb.x, pc.x}));
        const int y0 = row(std::min({pa.y, pb.y, pc.y})), y1 = row(std::max({pa.y, pb.y, pc.y}));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const std::size_t cell = static_cast<std::size_t>(y) * cells + x;
                budget -= 1 + (start[cell + 1] - start[cell]);
                for (int i = start[cell]; i < start[cell + 1]; ++i) {
                    const int q = members[i];
                    if (gone[q] || q == a || q == b || q == c) continue;
                    const Point& pq = r.p[q];
                    if (same(pq, pa) || same(pq, pb) || same(pq, pc)) {
                        // Where the ring touches itself at a corner, its other visit may not enter the ear.
                        if (enters(pq, pa, pb, pc, r.p[prev[q]]) || enters(pq, pa, pb, pc, r.p[next[q]])) return false;
                        continue;
                    }
                    if (orient(pa, pb, pq) >= 0 && orient(pb, pc, pq) >= 0 && orient(pc, pa, pq) >= 0) return false;
                }
            }
        }
        return true;
    };

    int left = n, v = 0, misses = 0;
    while (left > 3 && budget > 0) {
        const int a = prev[v], c = next[v];
        // A point on a straight run or at the tip of a spike goes without a triangle.
        if (orient(r.p[a], r.p[v], r.p[c]) == 0 || is_ear(a, v, c)) {
            out.triangle(a, v, c);
            next[a] = c, prev[c] = a, gone[v] = 1;
            --left;
            v = a;  // a may have become an ear
            misses = 0;
        } else {
            v = c;
            if (++misses >= left) break;  // no ear anywhere: the ring crosses itself
        }
    }
    for (int x = next[v]; next[x] != v; x = next[x]) out.triangle(v, x, next[x]);
}

// Every corner turns left and the edges turn once around: the ring is convex and counter-clockwise, so a fan
// covers it.
bool convex(const Ring& r) {
    int revolutions = 0;
    for (int i = 0; i < r.size(); ++i) {
        const Point &a = r.p[r.prev(i)], &b = r.p[i], &c = r.p[r.next(i)];
        if (orient(a, b, c) <= 0) return false;
        // An edge that points up or to the right after one that pointed down or to the left.
        const bool was_low = b.y < a.y || (b.y == a.y && b.x < a.x), low = c.y < b.y || (c.y == b.y && c.x < b.x);
        if (was_low && !low) ++revolutions;
    }
    return revolutions == 1;
}

}  // namespace

std::vector<std::uint32_t> polygon(const std::vector<Point>& input) {
    // Within this range no product of two differences of coordinates overflows.
    for (const Point& q : input)
        if (!(std::abs(q.x) <= 1e150 && std::abs(q.y) <= 1e150)) return {};
    Ring r = clean(input);
    if (r.size() < 3) return {};

    // Twice the ring's area, and the size of the terms it sums, for the check.
    double area = 0, magnitude = 0;
    for (int i = 1; i + 1 < r.size(); ++i) {
        const double o = orient(r.p[0], r.p[i], r.p[i + 1]);
        area += o;
        magnitude += std::abs(o);
    }
    if (area < 0) {
        std::reverse(r.p.begin(), r.p.end());
        std::reverse(r.id.begin(), r.id.end());
        area = -area;
    }

    std::vector<std::uint32_t> indices;
    indices.reserve(3 * static_cast<std::size_t>(r.size() - 2));
    Output out{r, indices};
    if (convex(r)) {
        for (int i = 1; i + 1 < r.size(); ++i) out.triangle(0, i, i + 1);
        return indices;
    }
    try {
        Sweep sweep(r);
        const auto diagonals = sweep.diagonals();
        Pieces pieces(r, sweep, diagonals, out);
        pieces.triangulate();
        if (std::abs(out.area - area) <= 1e-9 * magnitude) return indices;
    } catch (const NotSimple&) {
    }
    indices.clear();
    out.area = 0;
    ears(r, out);
    return indices;
}

}  // namespace tessam::geometry::triangulate
