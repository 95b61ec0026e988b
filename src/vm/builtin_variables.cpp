/*
 * Builds two constant tables of names, getters and setters from the header's lists and hands them
 * to the registry entry by entry. Initialisation empties the registry, then registers the instance
 * table before the global one, because the order of registration settles the ids. The static
 * assertions stop the build when a list and its declared count drift apart.
 */
#include "vm/builtin_variables.h"
#include "vm/vm_startup.h"

#include "core/for_each_constant.h"
#include "core/memory_manager.h"

namespace {

struct CatalogueEntry {
  const char* name;
  BuiltinGetter getter;
  BuiltinSetter setter;
};

#define QZ_CATALOGUE_RW(name, getter, setter) {name, getter, setter},
// The null setter is what marks an entry as read-only.
#define QZ_CATALOGUE_RO(name, getter) {name, getter, nullptr},
constexpr CatalogueEntry kInstanceBlock[] = {
    QZ_INSTANCE_BLOCK_VARIABLES(QZ_CATALOGUE_RW, QZ_CATALOGUE_RO)};
constexpr CatalogueEntry kGlobalBlock[] = {QZ_GLOBAL_BLOCK_VARIABLES(QZ_CATALOGUE_RW, QZ_CATALOGUE_RO)};
#undef QZ_CATALOGUE_RW
#undef QZ_CATALOGUE_RO

static_assert(sizeof kInstanceBlock / sizeof kInstanceBlock[0] == kInstanceBlockVariableCount);
// With 84 instance entries and 6 for the platform, the global list has to hold exactly 117.
static_assert(sizeof kInstanceBlock / sizeof kInstanceBlock[0] +
                  sizeof kGlobalBlock / sizeof kGlobalBlock[0] + kPlatformVariableCount ==
              kBuiltinVariableCatalogueCount);

// One call each, the block read as constants: it need not be kept in the
// program (see ForEachConstant).
template <const auto& kBlock>
void RegisterAll() {
  ForEachConstant<std::size(kBlock)>(
      [](auto i) { BuiltinVariable_AddKept(kBlock[i].name, kBlock[i].getter, kBlock[i].setter); });
}

}  // namespace

void BuiltinVariable_Init() {
  BuiltinVariable_ClearAll();
  BuiltinVariable_RegisterInstance();
  BuiltinVariable_RegisterGlobal();
}

void BuiltinVariable_RegisterInstance() { RegisterAll<kInstanceBlock>(); }

void BuiltinVariable_RegisterGlobal() { RegisterAll<kGlobalBlock>(); }
