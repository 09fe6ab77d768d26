// The grid behind NavWorld: painting, erosion, carving, connectivity, nearest points, line of
// sight and A*. Internal to the navigation files; everything is on the ground plane as (x, z).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/math.h"
#include "platform/navigation/navigation.h"

namespace bf {

class NavSurface {
 public:
  struct PaintArea {
    const NavShape* shape;
    bool walkable;
  };

  // Lays out the grid over the walkable areas, paints them in order and erodes by radius.
  void Build(const std::vector<PaintArea>& areas, float cellSize, float radius);
  // Adds (delta +1) or removes (-1) one obstacle's footprint, grown by the erosion radius.
  void Carve(const NavShape& shape, int delta);

  bool built() const { return w_ > 0; }
  int width() const { return w_; }
  int height() const { return h_; }
  int walkableCount() const;
  float originX() const { return originX_; }
  float originZ() const { return originZ_; }

  bool WalkableCell(int cx, int cz) const {
    return cx >= 0 && cz >= 0 && cx < w_ && cz < h_ && walk_[Index(cx, cz)] != 0;
  }
  bool WalkablePoint(Vector2 p) const { return WalkableCell(CellX(p.x), CellZ(p.y)); }
  int CellX(float x) const { return static_cast<int>(std::floor((x - originX_) * invCell_)); }
  int CellZ(float z) const { return static_cast<int>(std::floor((z - originZ_) * invCell_)); }
  int Index(int cx, int cz) const { return cz * w_ + cx; }
  Vector2 CellCentre(int cx, int cz) const {
    return {originX_ + (static_cast<float>(cx) + 0.5f) * cell_, originZ_ + (static_cast<float>(cz) + 0.5f) * cell_};
  }

  // Connected region of a walkable cell (-1 when blocked); regions are re-labelled lazily after
  // carving.
  int Region(int cx, int cz);

  // Nearest walkable point to p within maxDistance, restricted to one region (or any with -1).
  bool Nearest(Vector2 p, float maxDistance, int region, Vector2& out);
  bool NearestAnyRegion(Vector2 p, float maxDistance, Vector2& out) const;

  // Every cell the segment touches is walkable (both cells at an exact corner crossing).
  bool LineClear(Vector2 a, Vector2 b) const;

  // Corners from a to b (or to the nearest point of a's region to b); a must be walkable.
  // The first corner is a, the last the end point.
  bool FindPath(Vector2 a, Vector2 b, std::vector<Vector2>& corners);

 private:
  bool NearestImpl(Vector2 p, float maxDistance, int region, Vector2& out) const;
  void NearestEdge(Vector2 p, int cx, int cz, int maxRing, int region, float& best, int& bestX, int& bestZ) const;
  // The cells' path from a (already in corners) to end, appended: A* over the cells, pulled taut.
  bool CellPath(Vector2 a, Vector2 end, int start, int goal, std::vector<Vector2>& corners);
  // Shortens a path by sight: drops corners whose neighbours see each other; with slide, also
  // moves the rest towards the straight line past them and cuts those still standing off the obstacle.
  void Tighten(std::vector<Vector2>& corners, bool slide) const;
  // A* over the cells from start to goal; with jump the search skips along straight runs
  // (jump points), otherwise it steps cell by cell. Fills cellPath_ with every cell on the way.
  bool Search(int start, int goal, bool jump);
  int JumpStraight(int c, int dx, int dz, int goal) const;
  void SetBits(int cx, int cz, bool open);
  int JumpDiagonal(int c, int dx, int dz, int goal) const;
  void Relabel();

  float cell_ = 0.5f, invCell_ = 2.0f, radius_ = 0.5f;
  float originX_ = 0.0f, originZ_ = 0.0f;
  int w_ = 0, h_ = 0;
  std::vector<uint8_t> base_;    // painted and eroded
  std::vector<uint16_t> carve_;  // enabled obstacles covering each cell
  std::vector<uint8_t> walk_;    // base and not carved
  std::vector<int32_t> region_;
  // The walkable cells again as bits, by row (bit x of row z) and by column (bit z of column x),
  // so a jump scans 64 cells at a time.
  std::vector<uint64_t> rowBits_, colBits_;
  int rowWords_ = 0, colWords_ = 0;
  bool regionsDirty_ = true;
  // Regions are found over the rectangles and their portals (a few hundred nodes), numbered in the
  // order of each one's first cell; region_ is written only where a rectangle is new or its region's
  // number changed. region_ is stale on blocked cells: every reader checks walk_ first.
  int regionCount_ = 0;
  std::vector<int32_t> rectComp_;   // scratch: each rectangle's component in discovery order
  std::vector<int32_t> compFirst_;  // scratch: each component's first cell
  std::vector<int32_t> compOrder_;  // scratch: components by first cell, then their region
  // Each region's walkable cells beside a blocked one, listed region by region: the nearest cell of
  // a region to a point outside it is one of them. Listed on the first need after a relabel.
  void ListEdges();
  std::vector<int32_t> edgeCells_;
  std::vector<int32_t> edgeStart_;  // region r's edge cells are [edgeStart_[r], edgeStart_[r + 1])
  bool edgesDirty_ = true;
  // The edge cells row by row (row z's are rowEdges_[z * w_, + rowEdgeCount_[z])), found again only
  // for the rows a carve touched and those beside them.
  std::vector<int32_t> rowEdges_;
  std::vector<int32_t> rowEdgeCount_;
  std::vector<uint8_t> rowEdgesDirty_;

 public:
  // The walkable cells again as rectangles and the edges neighbouring rectangles share. A path is
  // searched over the rectangles and pulled taut through the shared edges with a funnel: a few
  // hundred nodes where the cells are tens of thousands. The grid is cut into tiles of kTile cells
  // a side and each tile is split on its own, so when an obstacle rises or falls only the tiles
  // whose cells changed are split again (and their neighbours' shared edges found again): the
  // result is the same as splitting every tile. Brought up to date on the first search after the
  // cells change.
  struct CellRect {
    int x0, z0, x1, z1;  // cells [x0, x1) by [z0, z1)
    bool operator==(const CellRect&) const = default;
  };
  struct Portal {
    int32_t to;
    Vector2 a, b;  // the shared edge's ends, a the left one seen crossing into `to`
  };
  // Large tiles: each cut adds rectangle sides a search must cross, and at a third of this the
  // paths across the level took measurably longer.
  static constexpr int kTile = 192;
  // The rectangles (in tile order), rectangle r's portals [PortalStart()[r], PortalStart()[r + 1]).
  const std::vector<CellRect>& Rects();
  const std::vector<int32_t>& PortalStart();
  const std::vector<Portal>& Portals();
  // The rectangle holding a cell, -1 when it is blocked; the rectangles must be up to date.
  int RectAt(int cx, int cz) const {
    const int local = rectLocal_[static_cast<size_t>(Index(cx, cz))];
    return local < 0 ? -1 : tileFirst_[static_cast<size_t>(TileOf(cx, cz))] + local;
  }

 private:
  struct TileEdge {
    int32_t from;    // this tile's rectangle
    int32_t to;      // tile * kTile * kTile + the rectangle within that tile
    Vector2 lo, hi;  // along the edge, lo at the smaller coordinate
    bool alongX;
  };
  struct Tile {
    std::vector<CellRect> rects;
    std::vector<TileEdge> edges;   // found along its rectangles' upper and right sides
    std::vector<int32_t> regions;  // each rectangle's region as last written to region_
    bool cellsDirty = true, edgesDirty = true, regionsDirty = true;
  };
  int TileOf(int cx, int cz) const { return (cz / kTile) * tilesX_ + cx / kTile; }
  void BuildRects();
  void SplitTile(int tile);
  void TileEdges(int tile);
  // Corners after a up to end, through the rectangles; false when the search finds no way.
  bool SearchRects(Vector2 a, Vector2 end, int startRect, int goalRect, std::vector<Vector2>& corners);
  int tilesX_ = 0, tilesZ_ = 0;
  std::vector<Tile> tiles_;
  std::vector<int32_t> rectLocal_;  // each cell's rectangle within its tile, -1 when blocked
  std::vector<int32_t> tileFirst_;  // the first rectangle of each tile in rects_
  std::vector<int32_t> square_;     // scratch of SplitTile, one per cell of a tile
  std::vector<int32_t> fill_;       // scratch of BuildRects
  std::vector<CellRect> rects_;
  std::vector<int32_t> portalStart_;
  std::vector<Portal> portals_;
  bool rectsDirty_ = true;
  struct RectNode {
    float g;
    Vector2 at;   // where the search entered the rectangle
    int32_t via;  // the portal it came through, -1 at the start
    uint32_t stamp;
    uint32_t closed;
  };
  std::vector<RectNode> rectNodes_;
  std::vector<int32_t> corridor_;
  std::vector<Vector2> lefts_, rights_;
  std::vector<Vector2> backward_;  // the search from the other end
  uint32_t rectSearch_ = 0;

  // Search scratch, one node per cell; stamp tells which search last touched it.
  struct Node {
    float g;
    int32_t parent;
    uint32_t stamp;
    uint32_t closed;
  };
  struct Open {
    float f, h;
    int32_t cell;
  };
  std::vector<Node> nodes_;
  std::vector<Open> open_;  // binary heap; stale entries are skipped when popped
  std::vector<int32_t> jumps_;
  std::vector<size_t> jumpIndex_;  // where each jump point sits in cellPath_
  std::vector<int32_t> cellPath_;
  std::vector<int32_t> queue_;
  uint32_t search_ = 0;
};

}  // namespace bf
