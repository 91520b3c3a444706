/*
 * Keeps the skill groups in DB_BASE: one method swaps the whole stored set for a new one, the
 * other reads it back in stored order. Both touch only rows of type 1, so rows of another type in
 * the same table stay as they are.
 */
#include "localdb/SkillGroup.h"

#include "localdb/DALRows.h"

namespace LocalDAL {

namespace {

const char kSource[] = "SkillGroup";

DALMethod Method(const char* name, int line) { return {name, kSource, line, line}; }

// The only kind of group the client stores.
constexpr int kSkillGroupType = 1;

}  // namespace

int CSkillGroup::InitKwGroup(const std::vector<CKwGroup>& groups) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CSkillGroup::InitKwGroup", __LINE__), [&](SQLite::CSQLiteDB& db) {
    // The DELETE spells the type as a literal 1 while the INSERT binds kSkillGroupType. The two
    // must stay equal, or old rows would survive next to the new ones.
    ReplaceRows(db, "DELETE FROM [SkillGroup] WHERE [type] = 1",
                "INSERT INTO [SkillGroup] ([groupID] ,[groupName],[type] ) VALUES (?, ?, ?);", groups,
                [](SQLite::CSQLiteStatement& insert, const CKwGroup& group) {
                  insert.BindInt(1, group.groupId);
                  insert.BindText(2, group.groupName.c_str());
                  insert.BindInt(3, kSkillGroupType);
                });
  });
}

int CSkillGroup::GetKwGroup(std::vector<CKwGroup>& groups) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CSkillGroup::GetKwGroup", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement select(
        db.CompileStatement("SELECT [groupID] ,[groupName]  FROM [SkillGroup] WHERE [type] = ? ORDER BY [id];"));
    select->BindInt(1, kSkillGroupType);
    ForEachRow(*select, [&](SQLite::CSQLiteQuery& row) {
      CKwGroup group;
      group.groupId = row.GetIntField(0);
      // The text pointer is valid only until the cursor's next step, so the string is copied here.
      group.groupName = row.GetStringField(1);
      groups.push_back(group);
    });
  });
}

}  // namespace LocalDAL
