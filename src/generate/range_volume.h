// The range element "volume": the inside of a closed GENERATE volume.
#pragma once

#include <cstdint>
#include <memory>

#include "base/range.h"

class GenGeometry;
class GenVolume;

// A GENERATE triangle is in it when it belongs to the volume; any other
// subject when its position lies inside the volume. Without a volume, or
// once the volume is gone (NEW, DELETE VOLUMES, RESTORE), it contains nothing.
//
// The element belongs to the store of the model whose interpreter made or
// parsed it, whose file restored it, or whose "Get Range" dialog picked it,
// and keeps a handle that expires with that store (a range may outlive its
// model).
class VolumeRangeElement : public RangeElement {
 public:
  static constexpr int32_t kKind = 103;
  VolumeRangeElement() : RangeElement(kKind) {}

  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  void RemapPointers(RangeContext& context) override;
  int ParseArgs(CommandType& interp, int* index) override;
  void Print(CommandType& interp) const override;
  String Name() const override;
  bool IsIn(const double position[3], const LocatedObject* subject) const override;
  std::unique_ptr<RangeElement> CreateFromCommand(CommandType& interp, int* index) const override;
  std::unique_ptr<RangeElement> Clone() const override;
  String CommandText() const override;
  bool OnDialog(RangeDialog& dialog, const IdRecord& event) override;

  // The volume, while it still belongs to the element's store.
  const GenVolume* Volume() const;

 private:
  // The element's store from now on: the given model's, else the one it
  // holds (none once that is gone).
  GenGeometry* TakeStore(RangeContext* model);

  std::weak_ptr<GenGeometry> store_;  // empty until the element is given a store
  GenVolume* volume_ = nullptr;       // a saved index between Restore and RemapPointers
  uint64_t generation_ = 0;           // the store generation the volume was taken from
};
