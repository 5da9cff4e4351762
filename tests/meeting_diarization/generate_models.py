"""Writes two tiny models that the diarization engine accepts, for its own
test only (never shipped): a segmentation model that calls a frame speech
when its energy is high, and an embedding model whose embedding is the mean
of its input features. Usage: generate_models.py SEGMENTATION EMBEDDING"""

import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

# The frames of the segmentation output: this many samples each, this far apart.
RECEPTIVE_FIELD = 991
FRAME_STEP = 270


def scalar(name, value):
    return numpy_helper.from_array(np.array(value, dtype=np.float32), name)


def save(graph, metadata, path):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 8
    for key, value in metadata.items():
        entry = model.metadata_props.add()
        entry.key = key
        entry.value = str(value)
    onnx.checker.check_model(model)
    onnx.save(model, path)


def segmentation(path):
    # x [N, 1, T] -> y [N, frames, 7]: log-probabilities of the seven classes
    # of three speakers at most two at a time; only "silence" and "speaker 1"
    # are ever likely.
    average = numpy_helper.from_array(np.full((1, 1, RECEPTIVE_FIELD), 1.0 / RECEPTIVE_FIELD, dtype=np.float32), "average")
    nodes = [
        helper.make_node("Mul", ["x", "x"], ["power"]),
        helper.make_node("Conv", ["power", "average"], ["energy"], strides=[FRAME_STEP]),
        helper.make_node("Mul", ["energy", "gain"], ["scaled"]),
        helper.make_node("Sub", ["scaled", "one"], ["speech"]),
        helper.make_node("Neg", ["speech"], ["silence"]),
        helper.make_node("Mul", ["energy", "zero"], ["zeros"]),
        helper.make_node("Sub", ["zeros", "far"], ["unlikely"]),
        helper.make_node("Concat", ["silence", "speech"] + ["unlikely"] * 5, ["classes"], axis=1),
        helper.make_node("Transpose", ["classes"], ["frames"], perm=[0, 2, 1]),
        helper.make_node("LogSoftmax", ["frames"], ["y"], axis=2),
    ]
    graph = helper.make_graph(
        nodes, "segmentation",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", 1, "T"])],
        [helper.make_tensor_value_info("y", TensorProto.FLOAT, ["N", "F", 7])],
        [average, scalar("gain", 2000.0), scalar("one", 1.0), scalar("zero", 0.0), scalar("far", 30.0)])
    save(graph, {
        "model_type": "pyannote-segmentation-3.0", "sample_rate": 16000, "window_size": 160000,
        "window_shift": 16000, "receptive_field_size": RECEPTIVE_FIELD, "receptive_field_shift": FRAME_STEP,
        "num_speakers": 3, "powerset_max_classes": 2, "num_classes": 7,
    }, path)


def embedding(path):
    # x [N, T, 80] filter-bank features -> their mean over time.
    graph = helper.make_graph(
        [helper.make_node("ReduceMean", ["x"], ["embedding"], axes=[1], keepdims=0)], "embedding",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", "T", 80])],
        [helper.make_tensor_value_info("embedding", TensorProto.FLOAT, ["N", 80])])
    save(graph, {
        "framework": "3d-speaker", "sample_rate": 16000, "output_dim": 80, "normalize_samples": 1,
        "language": "none", "url": "none", "comment": "none", "feature_normalize_type": "global-mean",
    }, path)


if __name__ == "__main__":
    segmentation(sys.argv[1])
    embedding(sys.argv[2])
