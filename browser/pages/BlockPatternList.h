#pragma once

// The user's list of blocked addresses. A pattern matches a whole address; "*"
// stands for any run of characters (also none), "?" for exactly one, every other
// character for itself, case-sensitive; one trailing "/" after the matched text
// is allowed. Matching takes time linear in the address for each pattern it
// tries, and an index of literal pieces means that of a long list only the few
// patterns that can match are tried at all.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <vector>

class TBlockPatternList {
public:
    TBlockPatternList() = default;
    explicit TBlockPatternList(const QStringList& patterns) { SetPatterns(patterns); }

    // Replaces the list and prepares it for matching.
    void SetPatterns(const QStringList& patterns);
    const QStringList& Patterns() const { return m_patterns; }

    // The position of the first pattern (in list order) that matches, or -1.
    qsizetype FirstMatch(QStringView address) const;
    bool Matches(QStringView address) const { return FirstMatch(address) >= 0; }

    // One pattern against one address, with the trailing "/" rule.
    static bool MatchPattern(QStringView pattern, QStringView address);

private:
    static constexpr int kGram = 4;
    static constexpr int kFilterBits = 1 << 20;

    static std::uint64_t GramKey(const QChar* text);
    static std::uint32_t FilterSlot(std::uint64_t key);

    QStringList m_patterns;
    // Patterns with a literal run of kGram characters, by their rarest such run.
    QHash<std::uint64_t, std::vector<qsizetype>> m_byGram;
    // Quick "certainly not in m_byGram" test for a gram.
    std::vector<bool> m_gramFilter;
    // Patterns without such a run; they are tried for every address.
    std::vector<qsizetype> m_unindexed;
};
