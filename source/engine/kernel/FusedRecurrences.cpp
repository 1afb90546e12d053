#include "engine/kernel/FusedRecurrences.h"

#include "engine/kernel/Recurrences.h"

#include "engine/platform/Dispatch.h"
#include "engine/platform/VectorPass.h"

#include <algorithm>
#include <type_traits>

namespace morvane
{
namespace signalpath
{
namespace
{
/** The type that makes Kernel::Fused this file's own (see Kernel::Fused). */
struct ThisFile;
} // namespace

/**
    The loops of runFusedLayout: the four diffusers run a group at a time inside the recurrences'
    loop, the recurrences packed into the lanes of one vector, and the builds for each instruction
    set. Members of the kernel, for their access to the generators' steps.
*/
template <>
struct Kernel::Fused<ThisFile>
{
    /**
        The four diffusers of one chunk (both generators, both channels), run a group at a time inside
        the loop whose high-pass feedbacks feed them: the diffusers' work fills the time the
        recurrences' dependency chains leave idle. Fed from the chunk's arrays (operator()), each group
        starts one group behind the high-passes: a group load of samples whose single stores are still
        on their way to the cache would wait for them; fed from registers (runGroupOf), right after
        them. The groups run in order, so the samples are those of diffusing the whole chunk afterwards.
    */
    template <int numStages, int numTaps, typename Lanes>
    struct DiffusionGroups
    {
        using View = DiffuserChunk<numStages, numTaps>;
        using LanesType = Lanes;
        using Constants = typename View::template GroupConstants<Lanes>;
        static constexpr int lanes = static_cast<int> (sizeof (Lanes) / sizeof (float));
        static constexpr int group = HaloDiffuser::groupLength;
        static_assert (group % lanes == 0);

        MORVANE_ALWAYS_INLINE DiffusionGroups (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                               Chunk& chunk) noexcept
            : centerLeft (centerAnchor.chunkDiffuser (0).beginChunkView<numStages, numTaps> (chunk.length)),
              centerRight (centerAnchor.chunkDiffuser (1).beginChunkView<numStages, numTaps> (chunk.length)),
              offLeft (offCenter.chunkDiffuser (0).beginChunkView<numStages, numTaps> (chunk.length)),
              offRight (offCenter.chunkDiffuser (1).beginChunkView<numStages, numTaps> (chunk.length)),
              centerConstants (centerLeft.template groupConstants<Lanes>()),
              offConstants (offLeft.template groupConstants<Lanes>()),
              centerIn (chunk.centerWork.filtered),
              offInLeft (chunk.offWork.filteredLeft),
              offInRight (chunk.offWork.filteredRight),
              centerOutLeft (chunk.buffers.centerLeft),
              centerOutRight (chunk.buffers.centerRight),
              offOutLeft (chunk.buffers.offLeft),
              offOutRight (chunk.buffers.offRight)
        {
        }

        /**
            The constructor in a call of its own, built for the baseline, for the pipeline's chunks.
            Inline in the fused loop of a long block (eight-lane constants in whole registers), the
            loop's code measured up to 12 % slower for the LCR outputs at Low; for a block of one
            chunk (runLoneChunk) the inline constructor is the faster.
        */
        static MORVANE_NEVER_INLINE MORVANE_CHUNK_CALL DiffusionGroups openApart (CenterAnchorGenerator& centerAnchor,
                                                                                  OffCenterGenerator& offCenter,
                                                                                  Chunk& chunk) noexcept
        {
            return DiffusionGroups (centerAnchor, offCenter, chunk);
        }

        /** After the high-pass outputs up to sample k: diffuses the group before the one that k ends. */
        MORVANE_ALWAYS_INLINE void operator() (int k) noexcept
        {
            if ((k & (group - 1)) == group - 1 && k >= 2 * group - 1)
            {
                for (int j = 0; j < group; j += lanes)
                    runLanes (next + j);
                next += group;
            }
        }

        /** Diffuses what is left of the chunk's n samples: whole groups of lanes, then single samples. */
        MORVANE_ALWAYS_INLINE void finish (int n) noexcept
        {
            for (; next + lanes <= n; next += lanes)
                runLanes (next);
            for (; next < n; ++next)
            {
                centerLeft.runSample (centerIn, centerOutLeft, next);
                centerRight.runSample (centerIn, centerOutRight, next);
                offLeft.runSample (offInLeft, offOutLeft, next);
                offRight.runSample (offInRight, offOutRight, next);
            }
        }

        /**
            Diffuses the group from sample k on, the first not diffused yet, from its high-pass outputs
            in registers (centre[j], left[j] and right[j] are those of sample k + j) rather than from
            the chunk's arrays: runRecurrencesInGroups.
        */
        MORVANE_ALWAYS_INLINE void runGroupOf (int k, const float (&center)[group], const float (&left)[group],
                                               const float (&right)[group]) noexcept
        {
            for (int j = 0; j < group; j += lanes)
            {
                Lanes c, l, r;
                for (int i = 0; i < lanes; ++i)
                {
                    c[i] = center[j + i];
                    l[i] = left[j + i];
                    r[i] = right[j + i];
                }
                centerLeft.runGroupOn (centerConstants, c, centerOutLeft, k + j);
                centerRight.runGroupOn (centerConstants, c, centerOutRight, k + j);
                offLeft.runGroupOn (offConstants, l, offOutLeft, k + j);
                offRight.runGroupOn (offConstants, r, offOutRight, k + j);
            }
            next = k + group;
        }

        /**
            runGroupOf for a group of exactly one set of lanes, its high-pass outputs already in vectors.
            The views' pointers and the constants are read from this object in each group: hoisted
            out of the loop, the 50-odd values do not fit in registers, and the compiler copies them
            all to spill slots before the first group, which costs a short chunk more than its groups
            reading them where they are.
        */
        MORVANE_ALWAYS_INLINE void runGroupOf (int k, const Lanes center, const Lanes left, const Lanes right) noexcept
        {
            static_assert (group == lanes);
            const DiffusionGroups* self = this;
#if defined(__GNUC__)
            asm("" : "+r"(self)); // the compiler no longer knows that self is this, so it cannot hoist the reads
#endif
            self->centerLeft.runGroupOn (self->centerConstants, center, self->centerOutLeft, k);
            self->centerRight.runGroupOn (self->centerConstants, center, self->centerOutRight, k);
            self->offLeft.runGroupOn (self->offConstants, left, self->offOutLeft, k);
            self->offRight.runGroupOn (self->offConstants, right, self->offOutRight, k);
            next = k + group;
        }

        MORVANE_ALWAYS_INLINE void runLanes (int k) noexcept
        {
            centerLeft.runGroup (centerConstants, centerIn, centerOutLeft, k);
            centerRight.runGroup (centerConstants, centerIn, centerOutRight, k);
            offLeft.runGroup (offConstants, offInLeft, offOutLeft, k);
            offRight.runGroup (offConstants, offInRight, offOutRight, k);
        }

        const View centerLeft, centerRight, offLeft, offRight;
        const Constants centerConstants, offConstants;
        const float* const centerIn;
        const float* const offInLeft;
        const float* const offInRight;
        float* const centerOutLeft;
        float* const centerOutRight;
        float* const offOutLeft;
        float* const offOutRight;
        int next = 0; // the first sample not diffused yet
    };

#if defined(__GNUC__)
    /**
        The one-pole recurrences of a paired group (the centre weight and both envelopes of the newer
        chunk, the three high-passes of the older one, and the newer chunk's off-centre weight two
        groups behind) side by side in the lanes of one eight-lane vector: y = x + c y is the same
        operation in every lane, so one multiply and one add per sample step all seven, each lane
        rounded exactly as its scalar recurrence. A group's inputs come in as rows (one per recurrence)
        and are turned into one vector per sample; the outputs go back to rows: the weights and
        envelopes are stored, the high-pass outputs go to the diffusers.

        The off-centre weight's input needs the centre weight of the same sample, so lane 6 takes a
        group's inputs (offCenterInputs of its centre weights) two groups later, when they are long
        done rather than at the end of the chain the next group starts with. A lane with nothing to
        do keeps its value: input -0, which added to any value leaves it unchanged, and coefficient 1.
        Lane 7 is unused.
    */
    template <typename Lanes>
    struct PackedRecurrences
    {
        static_assert (sizeof (Lanes) == 8 * sizeof (float));

        /** Turns eight rows of eight into eight columns. */
        static MORVANE_ALWAYS_INLINE void transpose (Lanes (&r)[8]) noexcept
        {
            const Lanes t0 = __builtin_shufflevector (r[0], r[1], 0, 8, 1, 9, 4, 12, 5, 13);
            const Lanes t1 = __builtin_shufflevector (r[0], r[1], 2, 10, 3, 11, 6, 14, 7, 15);
            const Lanes t2 = __builtin_shufflevector (r[2], r[3], 0, 8, 1, 9, 4, 12, 5, 13);
            const Lanes t3 = __builtin_shufflevector (r[2], r[3], 2, 10, 3, 11, 6, 14, 7, 15);
            const Lanes t4 = __builtin_shufflevector (r[4], r[5], 0, 8, 1, 9, 4, 12, 5, 13);
            const Lanes t5 = __builtin_shufflevector (r[4], r[5], 2, 10, 3, 11, 6, 14, 7, 15);
            const Lanes t6 = __builtin_shufflevector (r[6], r[7], 0, 8, 1, 9, 4, 12, 5, 13);
            const Lanes t7 = __builtin_shufflevector (r[6], r[7], 2, 10, 3, 11, 6, 14, 7, 15);
            const Lanes s0 = __builtin_shufflevector (t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
            const Lanes s1 = __builtin_shufflevector (t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
            const Lanes s2 = __builtin_shufflevector (t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
            const Lanes s3 = __builtin_shufflevector (t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
            const Lanes s4 = __builtin_shufflevector (t4, t6, 0, 1, 8, 9, 4, 5, 12, 13);
            const Lanes s5 = __builtin_shufflevector (t4, t6, 2, 3, 10, 11, 6, 7, 14, 15);
            const Lanes s6 = __builtin_shufflevector (t5, t7, 0, 1, 8, 9, 4, 5, 12, 13);
            const Lanes s7 = __builtin_shufflevector (t5, t7, 2, 3, 10, 11, 6, 7, 14, 15);
            r[0] = __builtin_shufflevector (s0, s4, 0, 1, 2, 3, 8, 9, 10, 11);
            r[1] = __builtin_shufflevector (s1, s5, 0, 1, 2, 3, 8, 9, 10, 11);
            r[2] = __builtin_shufflevector (s2, s6, 0, 1, 2, 3, 8, 9, 10, 11);
            r[3] = __builtin_shufflevector (s3, s7, 0, 1, 2, 3, 8, 9, 10, 11);
            r[4] = __builtin_shufflevector (s0, s4, 4, 5, 6, 7, 12, 13, 14, 15);
            r[5] = __builtin_shufflevector (s1, s5, 4, 5, 6, 7, 12, 13, 14, 15);
            r[6] = __builtin_shufflevector (s2, s6, 4, 5, 6, 7, 12, 13, 14, 15);
            r[7] = __builtin_shufflevector (s3, s7, 4, 5, 6, 7, 12, 13, 14, 15);
        }

        PackedRecurrences (const CenterAnchorGenerator::WeightRun& weights,
                           const OffCenterGenerator::WeightRun& offWeights,
                           const CenterAnchorGenerator::HighPassRun& center,
                           const OffCenterGenerator::HighPassRun& off) noexcept
            // Built in registers: a vector load of values just stored one by one would wait for them.
            // Indexed by [with the weights' samples][with an off-centre group]; a lane without
            // samples keeps its value: -0 + 1 y is y.
            : coefficients { { { 1.0f, 1.0f, 1.0f, center.a1, off.a1L, off.a1R, 1.0f, 0.0f },
                               { 1.0f, 1.0f, 1.0f, center.a1, off.a1L, off.a1R, offWeights.coeff, 0.0f } },
                             { { weights.weightCoeff, weights.slowCoeff, weights.fastCoeff, center.a1, off.a1L, off.a1R,
                                 1.0f, 0.0f },
                               { weights.weightCoeff, weights.slowCoeff, weights.fastCoeff, center.a1, off.a1L, off.a1R,
                                 offWeights.coeff, 0.0f } } },
              offKeep (splatLanes<Lanes> (offWeights.keep)),
              state { weights.weight, weights.slowValue, weights.fastValue, center.output,
                      off.leftOut,    off.rightOut,      offWeights.weight, 0.0f }
        {
        }

        /** Writes the states back to the runs, for the scalar steps that follow. */
        void end (CenterAnchorGenerator::WeightRun& weights, OffCenterGenerator::WeightRun& offWeights,
                  CenterAnchorGenerator::HighPassRun& center, OffCenterGenerator::HighPassRun& off) const noexcept
        {
            weights.weight = state[0];
            weights.slowValue = state[1];
            weights.fastValue = state[2];
            center.output = state[3];
            off.leftOut = state[4];
            off.rightOut = state[5];
            offWeights.weight = state[6];
        }

        /** The off-centre weight's inputs keep * clampUnit (1 - w) for a group's centre weights w. */
        MORVANE_ALWAYS_INLINE Lanes offCenterInputs (const Lanes centerWeightValues) const noexcept
        {
            const Lanes zero {}, one = zero + 1.0f;
            const Lanes distance = 1.0f - centerWeightValues;
            const Lanes positive = distance > zero ? distance : zero;
            return offKeep * (positive < one ? positive : one);
        }

        /**
            Steps the recurrences over the eight samples from k: the weights and envelopes are stored in
            the newer chunk's arrays, sample (j) runs after each sample's step, and the high-pass outputs
            are returned as rows in rows[3] (centre), rows[4] (left) and rows[5] (right). With
            withOffCenter, lane 6 steps the off-centre weights of the group whose inputs are offInputs
            and returns them in rows[6].
        */
        template <bool withWeights, bool withOffCenter, typename Sample>
        MORVANE_ALWAYS_INLINE void runGroup (int k, CenterAnchorGenerator::WeightRun& weights,
                                             const CenterAnchorGenerator::HighPassRun& center,
                                             const OffCenterGenerator::HighPassRun& off, const Lanes offInputs,
                                             Lanes (&rows)[8], Sample&& sample) noexcept
        {
            const Lanes unchanged = splatLanes<Lanes> (-0.0f);
            rows[0] = withWeights ? loadLanes<Lanes> (weights.weightInput + k) : unchanged;
            rows[1] = withWeights ? loadLanes<Lanes> (weights.slow + k) : unchanged;
            rows[2] = withWeights ? loadLanes<Lanes> (weights.fast + k) : unchanged;
            rows[3] = loadLanes<Lanes> (center.values + k);
            rows[4] = loadLanes<Lanes> (off.left + k);
            rows[5] = loadLanes<Lanes> (off.right + k);
            rows[6] = withOffCenter ? offInputs : unchanged;
            rows[7] = unchanged;
            transpose (rows);
            const Lanes c = coefficients[withWeights][withOffCenter];
            for (int j = 0; j < 8; ++j)
            {
                state = rows[j] + c * state;
                rows[j] = state;
                sample (j);
            }
            transpose (rows);
            if constexpr (withWeights)
            {
                storeLanes (weights.weights + k, rows[0]);
                storeLanes (weights.slow + k, rows[1]);
                storeLanes (weights.fast + k, rows[2]);
            }
        }

        Lanes coefficients[2][2], offKeep, state;
    };

    /**
        The off-centre weight groups waiting for lane 6 of PackedRecurrences: their inputs, oldest
        first, and where the oldest one starts.
    */
    template <typename Lanes>
    struct PendingOffCenterGroups
    {
        /** After a packed group that stepped the oldest waiting group (rows[6] holds its weights). */
        MORVANE_ALWAYS_INLINE void stored (float* weights, const Lanes outputs) noexcept
        {
            storeLanes (weights + start, outputs);
            start += 8;
            inputs[0] = inputs[1];
            --count;
        }

        MORVANE_ALWAYS_INLINE void add (const Lanes groupInputs) noexcept { inputs[count++] = groupInputs; }

        /** Steps what still waits one sample at a time, in order, from the stored centre weights. */
        MORVANE_ALWAYS_INLINE void finish (OffCenterGenerator::WeightRun& offWeights,
                                           const float* centerWeightValues) noexcept
        {
            for (; count > 0; --count)
                for (int j = 0; j < 8; ++j, ++start)
                    offWeights.step (start, centerWeightValues[start]);
        }

        Lanes inputs[2] {};
        int count = 0;
        int start = 0;
    };
#endif

#if defined(__GNUC__)
    /**
    The whole groups of runRecurrencesInGroups in eight lanes (PackedRecurrences): the weights and
    the three high-passes of a group stepped together, the off-centre weights two groups behind.
    Moves highPassesDone and weightsDone past the samples done; the rest is left to the scalar loops.
*/
    template <typename Groups, typename CenterSmoother, typename OffSmoother>
    static MORVANE_ALWAYS_INLINE void runPackedGroups (CenterAnchorGenerator::WeightRun& centerWeights,
                                                       OffCenterGenerator::WeightRun& offWeights,
                                                       CenterAnchorGenerator::HighPassRun& centerHighPass,
                                                       OffCenterGenerator::HighPassRun& offHighPass,
                                                       CenterSmoother& centerSmoother, OffSmoother& offSmoother,
                                                       Groups& groups, int nx, int ny, int& highPassesDone,
                                                       int& weightsDone) noexcept
    {
        constexpr int group = Groups::group;
        if (ny >= group)
        {
            using Lanes = typename Groups::LanesType;
            PackedRecurrences<Lanes> packed (centerWeights, offWeights, centerHighPass, offHighPass);
            PendingOffCenterGroups<Lanes> offCenterGroups;

            // One packed group from sample k; the first two groups with weights have no off-centre
            // group two behind them, and only the first two without weights have one left.
            const auto packedGroup = [&] (auto withWeights, auto withOffCenter) noexcept MORVANE_INLINE_LAMBDA
            {
                constexpr bool weighted = decltype (withWeights)::value;
                constexpr bool offCentered = decltype (withOffCenter)::value;
                const int k = highPassesDone;
                Lanes rows[8];
                packed.template runGroup<weighted, offCentered> (k, centerWeights, centerHighPass, offHighPass,
                                                                 offCenterGroups.inputs[0], rows,
                                                                 [&] (int j) noexcept MORVANE_INLINE_LAMBDA
                                                                 {
                                                                     if constexpr (weighted)
                                                                         centerSmoother.step (k + j);
                                                                     offSmoother.step (k + j);
                                                                 });
                groups.runGroupOf (k, rows[3], rows[4], rows[5]);
                if constexpr (offCentered)
                    offCenterGroups.stored (offWeights.weights, rows[6]);
                if constexpr (weighted)
                    offCenterGroups.add (packed.offCenterInputs (rows[0]));
                highPassesDone += group;
            };

            const int pairedEnd = std::min (nx, ny);
            while (highPassesDone + group <= pairedEnd && offCenterGroups.count < 2)
                packedGroup (std::true_type {}, std::false_type {});
            while (highPassesDone + group <= pairedEnd)
                packedGroup (std::true_type {}, std::true_type {});
            weightsDone = highPassesDone;
            while (highPassesDone + group <= ny && offCenterGroups.count > 0)
                packedGroup (std::false_type {}, std::true_type {});
            while (highPassesDone + group <= ny)
                packedGroup (std::false_type {}, std::false_type {});
            packed.end (centerWeights, offWeights, centerHighPass, offHighPass);
            offCenterGroups.finish (offWeights, centerWeights.weights);
        }
    }
#endif

    /**
        runRecurrences with the older chunk's diffusion, for drifts that do not follow targets (Air at
        0), whose chunks are then one run each: a group of samples at a time, the high-pass outputs go
        to the diffusers in registers, right after the group, instead of being stored and loaded again
        (the loop stores more than it computes, and the stores cost the most). Samples past the last
        whole group run as in runRecurrences, storing their outputs; groups.finish diffuses them. Each
        recurrence still runs in sample order, so the samples are those of runRecurrences.
    */
    template <AirDrift::Activity centerActivity, AirDrift::Activity offActivity, typename Groups>
    static MORVANE_ALWAYS_INLINE void runRecurrencesInGroups (CenterAnchorGenerator& centerAnchor,
                                                              OffCenterGenerator& offCenter, Chunk& newer, Chunk& older,
                                                              Groups& groups) noexcept
    {
        constexpr int group = Groups::group;
        auto centerWeights = centerAnchor.beginWeightRun (newer.centerWork, newer.buffers.centerWeight);
        auto offWeights = offCenter.beginWeightRun (newer.buffers.offCenterWeight);
        auto centerHighPass = centerAnchor.beginHighPassRun (older.centerWork);
        auto offHighPass = offCenter.beginHighPassRun (older.offWork);
        auto& centerDrift = centerAnchor.chunkDrift();
        auto& offDrift = offCenter.chunkDrift();
        auto centerSmoother =
            centerDrift.beginSmoothing<centerActivity> (newer.centerWork.driftA, newer.centerWork.driftB);
        auto offSmoother = offDrift.beginSmoothing<offActivity> (older.offWork.driftA, older.offWork.driftB);

        // Without targets to follow, each drift's chunk is one run.
        const int nx = newer.length;
        const int ny = older.length;
        if (nx > 0)
            centerDrift.nextRun (centerSmoother, nx);
        if (ny > 0)
            offDrift.nextRun (offSmoother, ny);

        const auto weightStep = [&] (int k) noexcept MORVANE_INLINE_LAMBDA
        {
            offWeights.step (k, centerWeights.step (k));
            centerSmoother.step (k);
        };
        const auto highPassGroup = [&] (int k, auto withWeights) noexcept MORVANE_INLINE_LAMBDA
        {
            float center[group], left[group], right[group];
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC unroll 16
#endif
            for (int j = 0; j < group; ++j)
            {
                if constexpr (decltype (withWeights)::value)
                    weightStep (k + j);
                center[j] = centerHighPass.next (k + j);
                offHighPass.next (k + j, left[j], right[j]);
                offSmoother.step (k + j);
            }
            groups.runGroupOf (k, center, left, right);
        };

        int highPassesDone = 0;
        int weightsDone = 0;
#if defined(__GNUC__)
        if constexpr (Groups::lanes == 8 && group == 8)
            runPackedGroups (centerWeights, offWeights, centerHighPass, offHighPass, centerSmoother, offSmoother,
                             groups, nx, ny, highPassesDone, weightsDone);
#endif
        for (; highPassesDone + group <= std::min (nx, ny); highPassesDone += group)
        {
            highPassGroup (highPassesDone, std::true_type {});
            weightsDone = highPassesDone + group;
        }
        for (; highPassesDone + group <= ny; highPassesDone += group)
            highPassGroup (highPassesDone, std::false_type {});
        for (; weightsDone < nx; ++weightsDone)
            weightStep (weightsDone);
        for (; highPassesDone < ny; ++highPassesDone)
        {
            centerHighPass.step (highPassesDone);
            offHighPass.step (highPassesDone);
            offSmoother.step (highPassesDone);
        }

        centerDrift.endSmoothing (centerSmoother);
        offDrift.endSmoothing (offSmoother);
        centerAnchor.endWeightRun (centerWeights);
        offCenter.endWeightRun (offWeights);
        centerAnchor.endHighPassRun (centerHighPass);
        offCenter.endHighPassRun (offHighPass);
    }

    /** runRecurrences with the older chunk's four diffusers inside its loop, then the rest of their chunk. */
    template <int numStages, int numTaps, typename Lanes>
    static MORVANE_ALWAYS_INLINE void runRecurrencesAndDiffusion (CenterAnchorGenerator& centerAnchor,
                                                                  OffCenterGenerator& offCenter, Chunk& newer,
                                                                  Chunk& older) noexcept
    {
        auto groups = DiffusionGroups<numStages, numTaps, Lanes>::openApart (centerAnchor, offCenter, older);
        runRecurrencesWithGroups (centerAnchor, offCenter, newer, older, groups);
    }

    /**
        A block's one chunk (Kernel::runLoneChunk) with its diffusion in the high-pass loop: the
        weights with no older chunk beside them, the high-pass inputs, then the high-passes and the
        diffusion with no newer chunk beside them, as the pipeline's two turns run them. The
        diffusers' chunk views are opened first: that work needs none of the chunk's values, so it
        fills the time the weights' chain leaves idle instead of waiting behind it.
    */
    template <int numStages, int numTaps, typename Lanes>
    static MORVANE_ALWAYS_INLINE void runLoneChunk (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                                    Chunk& chunk, Chunk& absent) noexcept
    {
        DiffusionGroups<numStages, numTaps, Lanes> groups (centerAnchor, offCenter, chunk);
        // The absent chunk's length is set again right before each loop reads it, so that the
        // compiler knows it is 0 there and leaves out the loops' work for it.
        absent.length = 0;
        runRecurrences (centerAnchor, offCenter, chunk, absent, NoDiffusion {});
        auto& c = chunk.buffers;
        formHighPassInput (centerAnchor, chunk.centerWork, c.centerWeight, chunk.length);
        formHighPassInputs (offCenter, c.genL, c.genR, c.offCenterWeight, chunk.offWork, chunk.length);
        absent.length = 0;
        runRecurrencesWithGroups (centerAnchor, offCenter, absent, chunk, groups);
    }

    /** The recurrences of both chunks with the older chunk's diffusion through the opened groups, then the rest of it. */
    template <typename Groups>
    static MORVANE_ALWAYS_INLINE void runRecurrencesWithGroups (CenterAnchorGenerator& centerAnchor,
                                                                OffCenterGenerator& offCenter, Chunk& newer,
                                                                Chunk& older, Groups& groups) noexcept
    {
        constexpr auto following = AirDrift::Activity::following;
        if (centerAnchor.driftActivity() != following && offCenter.driftActivity() != following)
        {
            withDriftActivity (centerAnchor.driftActivity(),
                               [&] (auto centerActivity) noexcept MORVANE_INLINE_LAMBDA
                               {
                                   withDriftActivity (
                                       offCenter.driftActivity(),
                                       [&] (auto offActivity) noexcept MORVANE_INLINE_LAMBDA
                                       {
                                           constexpr auto centerValue = std::decay_t<decltype (centerActivity)>::value;
                                           constexpr auto offValue = decltype (offActivity)::value;
                                           if constexpr (centerValue != following && offValue != following)
                                               runRecurrencesInGroups<centerValue, offValue> (centerAnchor, offCenter,
                                                                                              newer, older, groups);
                                       });
                               });
        }
        else
        {
            runRecurrences (centerAnchor, offCenter, newer, older, groups);
        }
        groups.finish (older.length);
        for (int channel = 0; channel < 2; ++channel)
        {
            centerAnchor.chunkDiffuser (channel).endChunkView (older.length);
            offCenter.chunkDiffuser (channel).endChunkView (older.length);
        }
    }

    /** The loops that the builds below run, by name: the pipeline's pair of chunks, and a block's one chunk. */
    struct PairOfChunks
    {
        template <int numStages, int numTaps, typename Lanes>
        static MORVANE_ALWAYS_INLINE void run (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                               Chunk& newer, Chunk& older) noexcept
        {
            runRecurrencesAndDiffusion<numStages, numTaps, Lanes> (centerAnchor, offCenter, newer, older);
        }
    };

    struct LoneChunk
    {
        template <int numStages, int numTaps, typename Lanes>
        static MORVANE_ALWAYS_INLINE void run (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                               Chunk& chunk, Chunk& absent) noexcept
        {
            runLoneChunk<numStages, numTaps, Lanes> (centerAnchor, offCenter, chunk, absent);
        }
    };

    /**
        A loop's builds for one diffuser layout, for runWidestBuild: four lanes per diffuser group for
        the baseline; eight where the processor has AVX2 (the recurrences keep their own arithmetic,
        in scalar code or lane by lane, no FMA: every product is still rounded on its own); the same
        eight lanes where it has AVX-512, whose 32 vector registers (AVX2 has 16) hold a group's
        high-pass outputs and the diffusers' constants, which would otherwise go to the stack.
    */
    template <typename Loop, int numStages, int numTaps>
    struct LayoutBuilds
    {
        static MORVANE_CHUNK_CALL void runBaseline (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                                    Chunk& first, Chunk& second) noexcept
        {
            Loop::template run<numStages, numTaps, SampleLanes<4>::Type> (centerAnchor, offCenter, first, second);
        }

#if MORVANE_ENGINE_AVX_KERNELS
        static MORVANE_CHUNK_CALL __attribute__ ((target ("avx2"))) void runAvx2 (CenterAnchorGenerator& centerAnchor,
                                                                                  OffCenterGenerator& offCenter,
                                                                                  Chunk& first, Chunk& second) noexcept
        {
            Loop::template run<numStages, numTaps, SampleLanes<8>::Type> (centerAnchor, offCenter, first, second);
        }

        static MORVANE_CHUNK_CALL __attribute__ ((target ("avx2,avx512f,avx512vl"))) void runAvx512 (
            CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter, Chunk& first, Chunk& second) noexcept
        {
            Loop::template run<numStages, numTaps, SampleLanes<8>::Type> (centerAnchor, offCenter, first, second);
        }
#endif

        static constexpr auto baseline = &runBaseline;
#if MORVANE_ENGINE_AVX_KERNELS
        static constexpr auto avx2 = &runAvx2;
        static constexpr auto avx512 = &runAvx512;
#endif
    };
};

template <int numStages, int numTaps>
MORVANE_CHUNK_CALL void Kernel::runFusedLayout (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                                Chunk& newer, Chunk& older) noexcept
{
    using Loops = Fused<ThisFile>;
    runWidestBuild<Loops::LayoutBuilds<Loops::PairOfChunks, numStages, numTaps>> (centerAnchor, offCenter, newer,
                                                                                  older);
}

template <int numStages, int numTaps>
MORVANE_CHUNK_CALL void Kernel::runLoneFusedLayout (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                                    Chunk& chunk, Chunk& absent) noexcept
{
    using Loops = Fused<ThisFile>;
    runWidestBuild<Loops::LayoutBuilds<Loops::LoneChunk, numStages, numTaps>> (centerAnchor, offCenter, chunk, absent);
}

// The layouts of the three qualities, the only ones the block loop asks for.
template MORVANE_CHUNK_CALL void Kernel::runFusedLayout<diffuserlayouts::StageCount<0>::value,
                                                        diffuserlayouts::TapCount<0>::value> (CenterAnchorGenerator&,
                                                                                              OffCenterGenerator&,
                                                                                              Chunk&, Chunk&) noexcept;
template MORVANE_CHUNK_CALL void Kernel::runFusedLayout<diffuserlayouts::StageCount<1>::value,
                                                        diffuserlayouts::TapCount<1>::value> (CenterAnchorGenerator&,
                                                                                              OffCenterGenerator&,
                                                                                              Chunk&, Chunk&) noexcept;
template MORVANE_CHUNK_CALL void Kernel::runFusedLayout<diffuserlayouts::StageCount<2>::value,
                                                        diffuserlayouts::TapCount<2>::value> (CenterAnchorGenerator&,
                                                                                              OffCenterGenerator&,
                                                                                              Chunk&, Chunk&) noexcept;
template MORVANE_CHUNK_CALL void Kernel::runLoneFusedLayout<diffuserlayouts::StageCount<0>::value,
                                                            diffuserlayouts::TapCount<0>::value> (
    CenterAnchorGenerator&, OffCenterGenerator&, Chunk&, Chunk&) noexcept;
template MORVANE_CHUNK_CALL void Kernel::runLoneFusedLayout<diffuserlayouts::StageCount<1>::value,
                                                            diffuserlayouts::TapCount<1>::value> (
    CenterAnchorGenerator&, OffCenterGenerator&, Chunk&, Chunk&) noexcept;
template MORVANE_CHUNK_CALL void Kernel::runLoneFusedLayout<diffuserlayouts::StageCount<2>::value,
                                                            diffuserlayouts::TapCount<2>::value> (
    CenterAnchorGenerator&, OffCenterGenerator&, Chunk&, Chunk&) noexcept;
} // namespace signalpath
} // namespace morvane
