// A question is answered exactly once: by its answer, or refused when it goes unanswered.
#include "shell/seam/question.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using veltrisca::shell::Question;

TEST(Question, AnsweredOnceAndRefusedWhenDroppedUnanswered) {
  enum class Step { answer_yes, answer_no, refuse, move_away, move_over_open, drop };
  const struct {
    std::vector<Step> steps;
    std::vector<bool> replies;  // what reached the engine, in order
  } rows[] = {
      {{Step::drop}, {false}},
      {{Step::answer_yes, Step::drop}, {true}},
      {{Step::answer_no, Step::drop}, {false}},
      {{Step::answer_yes, Step::answer_no, Step::refuse, Step::drop}, {true}},
      {{Step::refuse, Step::answer_yes, Step::drop}, {false}},
      // Moved: the new owner answers; the one moved from says nothing when dropped.
      {{Step::move_away, Step::drop}, {false}},
      {{Step::move_away, Step::answer_yes, Step::drop}, {true}},
      // Another question moved over an open one refuses that one first.
      {{Step::move_over_open, Step::answer_yes, Step::drop}, {false, true}},
  };
  for (const auto& row : rows) {
    std::vector<bool> replies;
    const auto record = [&](bool allowed) { replies.push_back(allowed); };
    {
      std::optional<Question<bool>> question(std::in_place, record);
      for (const Step step : row.steps) {
        switch (step) {
          case Step::answer_yes: question->answer(true); break;
          case Step::answer_no: question->answer(false); break;
          case Step::refuse: question->refuse(); break;
          case Step::move_away: {
            Question<bool> moved(std::move(*question));
            EXPECT_FALSE(question->open());
            question.emplace(std::move(moved));
            break;
          }
          case Step::move_over_open: {
            Question<bool> other(record);
            *question = std::move(other);
            break;
          }
          case Step::drop: question.reset(); break;
        }
      }
    }
    EXPECT_EQ(replies, row.replies) << "row " << (&row - rows);
  }
}

TEST(Question, TheRefusalIsTheEmptyAnswerAndAFailingReplyStaysInside) {
  std::vector<std::optional<std::string>> chosen;
  {
    Question<std::optional<std::string>> save([&](std::optional<std::string> file) {
      chosen.push_back(std::move(file));
    });
    EXPECT_TRUE(save.open());
  }
  EXPECT_EQ(chosen, (std::vector<std::optional<std::string>>{std::nullopt}));
  // Dropped where nothing can be told of a failure: the reply's exception goes no further.
  EXPECT_NO_THROW({ Question<bool> failing([](bool) { throw std::runtime_error("gone"); }); });
}

}  // namespace
