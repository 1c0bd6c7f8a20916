#include "data/editstatement.h"

using namespace Qt::StringLiterals;

Statement editUserDataStatement(int id, const std::array<int, 5>& changed, const QStringList& infor,
                                const QString& note) {
    static const std::array<QString, 5> columns = {u"infor1"_s, u"infor2"_s, u"infor3"_s,
                                                   u"infor4"_s, u"note"_s};
    Statement s;
    QStringList assignments;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (changed[i] == 0)
            continue;
        assignments << columns[i] + u" = ?"_s;
        if (i < 4)
            s.params.emplace_back(infor.value(qsizetype(i)));
        else
            s.params.emplace_back(note);
    }
    if (assignments.isEmpty())
        return {};
    s.text = u"UPDATE userdata SET "_s + assignments.join(u", "_s) + u" WHERE Id = ?"_s;
    s.params.emplace_back(id);
    return s;
}
